// The survey panel: counts transmitters per key during a timed run.
#pragma once
#include "ui_D_Survey.h"
#include "widgets.h"

#include <QLabel>
#include <QString>
#include <QTableWidget>
#include <QWidget>
#include <cstdint>
#include <vector>

// A string grid with one fixed row and one fixed column, addressed as the form
// library's grid is: Cell(col, row) with the fixed row and column counted, so the
// device rows start at row 1. The fixed row and column are the table's headers,
// which keep their place when the rest scrolls.
class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    int ColCount() const { return columnCount() + 1; }
    int RowCount() const { return rowCount() + 1; }
    void SetColCount(int n);
    void SetRowCount(int n);
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    void SetDefaultRowHeight(int height);
    void SetCurrentCell(int col, int row);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QTableWidgetItem* ItemAt(int col, int row) const;
    void SetCellText(int col, int row, const QString& text);
    void FitFixedColumn();
    QLabel* corner_;
    int fixedColWidth_ = 64;
    int widestRowText_ = 0;
};

class TfrmSurvey : public QWidget, public Ui::TfrmSurvey {
    Q_OBJECT
public:
    explicit TfrmSurvey(QWidget* parent = nullptr);
    ~TfrmSurvey() override;

    int Tag = 0; // 1 while the panel is shown
    TStringGrid* sGrid;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender);
    void FormResize(QObject* Sender);
    void btnStartClick(QObject* Sender);
    void btnCloseClick(QObject* Sender);
    void sBarDblClick(QObject* Sender);

    void InitGrid();
    void ClearGrid();
    void ResetSurvey();

    // Key frames from the receive path (a hex line).
    void RecvSurveyFrame(QString line);
    // The survey part of the main window's clock tick: steps and ends a timed run.
    void ClockTick();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // A control that keeps its distances to the given edges of its parent.
    struct Anchor {
        enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8 };
        QWidget* w;
        int sides;
        QMargins margins;
        QSize size;
        void Apply() const;
    };
    void AnchorTo(QWidget* w, int sides);
    std::vector<Anchor> anchors_;

    void AlignControls();
    void StopRun();
    int32_t FKct[4] = {0, 0, 0, 0};
    int gridWidth_ = 0;
    bool placed_ = false;
};
