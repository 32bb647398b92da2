// The radio module on a pty. The terminal opens "COMn"; the port map (PLQ_COM_DIR)
// points comN at the pty's slave, and the fixture plays the module on the master.
//
// The fixture keeps a descriptor of the slave open for its whole life (it never reads
// from it): the terminal may then open and close its side any number of times without
// the pty hanging up, and the line settings can be read back at any time. That
// descriptor predates the terminal's exclusive open, so the lock does not touch it.
#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class QSocketNotifier;

// The PLQ_COM_DIR folder. All PtyModules alive at one time share one map.
class ComMap {
public:
    ComMap();                   // makes the folder and points PLQ_COM_DIR at it
    ~ComMap();                  // PLQ_COM_DIR back as it was (or unset)
    ComMap(const ComMap&) = delete;
    ComMap& operator=(const ComMap&) = delete;

    // The map in use, or a new one. Keep the pointer as long as the map is needed.
    static std::shared_ptr<ComMap> shared();

    QString dir() const { return tmp_.path(); }
    QString entryPath(int n) const;                 // <dir>/comN
    bool link(int n, const QString& target);        // comN -> target, replacing an old entry
    void unlink(int n);

private:
    QTemporaryDir tmp_;
    bool hadOld_ = false;
    QByteArray old_;
};

// The slave's settings as the kernel holds them (read through termios2).
struct PtyLine {
    bool ok = false;            // false: could not be read (cable pulled)
    int baud = 0;
    int dataBits = 0;
    char parity = 'N';          // 'N', 'O' or 'E'
    int stopBits = 0;
    bool crtscts = false, ixon = false, ixoff = false;
    bool clocal = false, cread = false;
    bool raw = false;           // no ICANON, ECHO, ISIG, OPOST
};

class PtyModule {
public:
    explicit PtyModule(int comNumber = 1);
    ~PtyModule();               // pulls the cable and removes comN
    PtyModule(const PtyModule&) = delete;
    PtyModule& operator=(const PtyModule&) = delete;

    int comNumber() const { return com_; }
    QString portName() const;   // "COM1"
    QString slavePath() const { return slavePath_; }   // "/dev/pts/N"
    QString mapDir() const { return map_->dir(); }
    bool isOpen() const { return master_ >= 0; }       // cable plugged in
    int masterFd() const { return master_; }

    // What the terminal wrote: waits up to timeoutMs for the first bytes, then takes
    // more until the line has been quiet for 50 ms. Empty on a time-out.
    QByteArray readAll(int timeoutMs = 1000);
    // Exactly n bytes, or fewer if timeoutMs passes first; never reads past n.
    QByteArray readExactly(int n, int timeoutMs = 1000);
    // Sends bytes to the terminal; false when they could not all be written.
    bool write(const QByteArray& bytes);

    // Closes the module's side: the terminal's descriptor hangs up (reads fail, poll
    // reports POLLHUP) and comN dangles, so the port no longer opens.
    void pullCable();
    // A fresh pty behind the same comN (after pullCable).
    bool plugIn();

    PtyLine line() const;
    bool exclusive() const;     // the tty's TIOCEXCL flag (TIOCGEXCL)

    // For a terminal in another process: the module lets go of its own descriptor of
    // the slave (now and after each plugIn), since that process would count it as a
    // program holding the port. exclusive() then reads nothing; line() reads the slave's
    // settings through the master.
    void handOver();
    // Whether process pid has the slave open.
    bool heldBy(qint64 pid) const;

    // Bytes from the terminal go to handler whenever the event loop runs, e.g. while
    // the terminal pumps messages in a wait. Pass nullptr to stop. While a handler
    // is set, readAll and readExactly compete with it for the bytes.
    void onReceive(std::function<void(const QByteArray&)> handler);

private:
    bool openPair();
    void closePair();
    void drainToHandler();
    void dropNotifier();

    int com_;
    std::shared_ptr<ComMap> map_;
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    unsigned long long slaveDevice_ = 0;
    bool handedOver_ = false;
    std::function<void(const QByteArray&)> handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool inHandler_ = false;
};

// Runs the event loop until done() is true (true) or timeoutMs has passed (false).
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
