#include "D_Rem.h"

TfrmRem::TfrmRem(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmRem"));
    setWindowTitle(QStringLiteral("Remocon Panel"));
    FSeq = 0;
}

TfrmRem::~TfrmRem() = default;

void TfrmRem::RecvKeyFrame(const QString&) {}
