// COM ports on Linux.
//
// Port names stay Windows names (COM1..COM99) everywhere above this layer.
// Resolution, done when a port is opened:
//  1. "\\.\COMn" and "COMn" are the same port; names compare without regard to case.
//  2. If $PLQ_COM_DIR names a folder, that folder is the whole map: COMn is the entry
//     "comN" in it (a symbolic link to a device or pty); no entry, no port.
//  3. Otherwise COM1, COM2, ... are the serial devices present, in the order
//     /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*, each in numeric order.
//  4. An absolute path ("/dev/ttyUSB0", or "\\.\" followed by one) is that device.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace plat {

// Device path for a port name, or an empty string when there is no such port.
QString ResolveComPort(const QString& name);

enum class Parity { None = 0, Odd = 1, Even = 2 };

struct LineSettings {
    int baudRate = 9600;    // any of the standard rates, 56000 and 76800 included (termios2)
    int byteSize = 8;       // 7 or 8
    Parity parity = Parity::None;
    int stopBits = 1;       // 1 or 2
};

// Line-error bits of ClearComError (any bit set means the line reported an error).
enum : uint32_t {
    CE_RXOVER = 0x0001, CE_OVERRUN = 0x0002, CE_RXPARITY = 0x0004,
    CE_FRAME = 0x0008, CE_BREAK = 0x0010, CE_DEVICE_GONE = 0x8000,
};

// Line-error counters as TIOCGICOUNT reports them. Test hook: a source that stands
// in for the driver's counters of every port (false: the port has none); an empty
// function restores the driver's. Called on the thread that opens and polls the port.
struct ErrorCounts {
    uint32_t overrun = 0, parity = 0, frame = 0, brk = 0, bufOverrun = 0;
};
void SetErrorCountSource(std::function<bool(int fd, ErrorCounts& counts)> source);

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();                       // closes
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Exclusive open: a port that another program holds fails, whether it holds the
    // device open (its descriptors as far as /proc shows them to this user), holds the
    // serial-port lock file of the device (LCK..<name> in the lock folder) or holds the
    // flock; a second open by this process fails too. The open takes the lock file
    // (where the folder is writable; a stale one of a dead process is removed), the
    // flock and TIOCEXCL; Close gives them back. Raw mode, no flow control,
    // non-blocking reads. On failure *error (if given) says why.
    bool Open(const QString& portName, QString* error = nullptr);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();
    int Handle() const { return fd_; }

    // Driver queue sizes: accepted and ignored (the kernel's queues are fixed).
    bool SetupComm(int inQueue, int outQueue);

    bool GetLine(LineSettings& s) const;
    bool SetLine(const LineSettings& s);   // false when the driver refuses
    // The settings last asked of SetLine, taken or not: a pty keeps 8N whatever is
    // asked, so tests read the request here.
    const LineSettings& RequestedLine() const { return requested_; }
    // Modem lines. A pty refuses them: the result then is false and nothing else happens.
    bool SetDTR(bool on);
    bool SetRTS(bool on);

    // Pending line errors since the last call (cleared by the call) and the number of
    // bytes waiting. Returns false when the query itself fails or the device has gone
    // (hang-up, EIO): then errors = CE_DEVICE_GONE and inQueue = 0.
    bool ClearComError(uint32_t& errors, int& inQueue);

    // Reads up to max bytes that are waiting, without blocking. Returns the count,
    // 0 when nothing is waiting, -1 on an error.
    int Read(uint8_t* buf, int max);
    // Writes all count bytes (waits for the driver); returns the count written or -1.
    int Write(const uint8_t* data, int count);

    // Waits up to ms milliseconds until data is waiting or the device reports an
    // error or hang-up. Returns true in those cases, false on a time-out.
    // Safe to call from another thread than the one that reads.
    static bool WaitReadable(int fd, int ms);

private:
    void ReleaseLockFile();
    int fd_ = -1;
    QByteArray lockFile_;                  // the lock file this port has taken
    LineSettings requested_;
    ErrorCounts lastCounts_;               // the counters at the last look
    bool haveCounts_ = false;
};

// The lock folder of the serial-port lock files (default /run/lock). Test hook.
void SetPortLockDir(const QString& dir);
QString PortLockDir();

// Processes other than this one that have the character device rdev open, as far as
// this user may look at their descriptors; each pid once.
std::vector<int> DeviceHolders(unsigned long long rdev);

} // namespace plat
