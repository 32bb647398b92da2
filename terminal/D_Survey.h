// The survey panel.
#pragma once
#include <QString>
#include <QWidget>

class TfrmSurvey : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSurvey(QWidget* parent = nullptr);
    ~TfrmSurvey() override;

    int Tag = 0; // 1 while the panel is shown

    // Key frames from the receive path (a hex line).
    void RecvSurveyFrame(const QString& line);
    // The main window's clock tick drives a timed run.
    void ClockTick();
};
