#include "D_Survey.h"
#include "D_Main.h"

TfrmSurvey::TfrmSurvey(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmSurvey"));
    setWindowTitle(QStringLiteral("W04QV Survey"));
}

TfrmSurvey::~TfrmSurvey() = default;

void TfrmSurvey::RecvSurveyFrame(const QString&) {}
void TfrmSurvey::ClockTick() {}

void TfrmMain::mmSurveyClick(QObject*) {}
