#pragma once

#include "dialogs/report/Report.h"

#include <QAbstractScrollArea>
#include <QPixmap>

#include <memory>

namespace dialogs::report {

// Shows one page of a report at a time, on a grey desk, at a chosen zoom. Scrolling moves
// within the page; the page buttons and keys of the preview move between pages.
class ReportViewer : public QAbstractScrollArea {
    Q_OBJECT

public:
    enum class ZoomMode { PageWidth, WholePage, Percentage };

    explicit ReportViewer(QWidget* parent = nullptr);

    void setReport(std::shared_ptr<const Report> report);
    const Report* report() const { return report_.get(); }

    int pageCount() const;
    // 1-based; 0 while no report is shown.
    int currentPage() const { return page_; }
    // Moves to `page`, kept within the report's pages, and shows the page's top.
    void setCurrentPage(int page);
    void firstPage() { setCurrentPage(1); }
    void priorPage() { setCurrentPage(page_ - 1); }
    void nextPage() { setCurrentPage(page_ + 1); }
    void lastPage() { setCurrentPage(pageCount()); }

    ZoomMode zoomMode() const { return mode_; }
    void setZoomMode(ZoomMode mode);
    void setZoomPercentage(int percent);
    // The zoom in effect: 100 shows the paper at its real size.
    double zoomPercentage() const;

    // Scrolling within the page, in steps of the scroll bar.
    void scrollSteps(int steps);
    void scrollStepsHorizontally(int steps);
    bool atTop() const;
    bool atBottom() const;
    void scrollToTop();
    void scrollToBottom();
    // Down by `steps`, or, at the page's bottom, to the top of the next page; at the bottom of
    // the last page nothing moves.
    void scrollDownOrNextPage(int steps);
    // Up by `steps`, or, at the page's top, to the bottom of the previous page.
    void scrollUpOrPriorPage(int steps);

    QString statusText() const;
    // The pixel size of the shown page at the current zoom.
    QSize pagePixelSize() const;

signals:
    void pageChanged(int page);
    void statusChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    double pixelsPerUnit() const;
    void updateScrollBars();
    void invalidate();
    void announce();

    std::shared_ptr<const Report> report_;
    int page_ = 0;
    ZoomMode mode_ = ZoomMode::PageWidth;
    int percent_ = 100;
    QPixmap cache_;
    int cachePage_ = 0;
};

}  // namespace dialogs::report
