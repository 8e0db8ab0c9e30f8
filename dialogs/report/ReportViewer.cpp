/*
 * Shows one page of a shared Report at a time on a grey desk inside a scroll area. The zoom mode
 * and percentage decide pixelsPerUnit, which sizes the page, the scroll ranges and a cached pixmap
 * of the current page. invalidate drops the cache and resets the ranges after anything that
 * changes them. Pages are numbered from 1, with 0 meaning no page, and each change of page or zoom
 * is announced through pageChanged and statusChanged. The scroll helpers let a caller move past
 * the end of a page onto the next or previous one.
 */
#include "dialogs/report/ReportViewer.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace dialogs::report {

namespace {

constexpr int kDeskMargin = 12;  // grey border around the page, in pixels
constexpr int kStep = 20;        // one scroll step, in pixels
const QColor kDesk(128, 128, 128);

}  // namespace

ReportViewer::ReportViewer(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole viewport with the desk colour itself, so no automatic background
    // fill is needed.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kStep);
    horizontalScrollBar()->setSingleStep(kStep);
}

void ReportViewer::setReport(std::shared_ptr<const Report> report) {
    report_ = std::move(report);
    // A missing or empty report leaves page 0, which paintEvent treats as nothing to draw.
    page_ = (report_ && report_->pageCount() > 0) ? 1 : 0;
    invalidate();
    scrollToTop();
    horizontalScrollBar()->setValue(0);
    announce();
}

int ReportViewer::pageCount() const {
    return report_ ? report_->pageCount() : 0;
}

void ReportViewer::setCurrentPage(int page) {
    if (pageCount() == 0) {
        return;
    }
    // Out-of-range pages are clamped, so page 9 of 7 shows page 7. Staying on the same page keeps
    // the scroll position and emits nothing.
    page = std::clamp(page, 1, pageCount());
    if (page == page_) {
        return;
    }
    page_ = page;
    invalidate();
    scrollToTop();
    announce();
}

void ReportViewer::setZoomMode(ZoomMode mode) {
    mode_ = mode;
    invalidate();
    announce();
}

void ReportViewer::setZoomPercentage(int percent) {
    percent_ = std::clamp(percent, 1, 1000);
    mode_ = ZoomMode::Percentage;
    invalidate();
    announce();
}

double ReportViewer::pixelsPerUnit() const {
    if (!report_) {
        return 0;
    }
    const QSizeF paper = report_->paperSize();
    // The minimum of 1 keeps the ratios positive in a tiny window.
    const double availableWidth = std::max(1, viewport()->width() - 2 * kDeskMargin);
    const double availableHeight = std::max(1, viewport()->height() - 2 * kDeskMargin);
    switch (mode_) {
        case ZoomMode::PageWidth:
            return availableWidth / paper.width();
        case ZoomMode::WholePage:
            return std::min(availableWidth / paper.width(), availableHeight / paper.height());
        case ZoomMode::Percentage:
            break;
    }
    // At 100% the page shows at its printed size. For example, at 96 logical dpi 100% gives 96 /
    // 300 = 0.32 pixels per unit.
    return percent_ / 100.0 * logicalDpiY() / Report::kUnitsPerInch;
}

double ReportViewer::zoomPercentage() const {
    // Converting back lets the fit modes report the percentage they amount to.
    return pixelsPerUnit() * Report::kUnitsPerInch / logicalDpiY() * 100.0;
}

QSize ReportViewer::pagePixelSize() const {
    if (!report_) {
        return {};
    }
    return (report_->paperSize() * pixelsPerUnit()).toSize();
}

void ReportViewer::updateScrollBars() {
    const QSize page = pagePixelSize();
    const QSize view = viewport()->size();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    // The range is how far the page plus its two desk margins overflows the viewport, and zero
    // when it fits.
    vertical->setRange(0, std::max(0, page.height() + 2 * kDeskMargin - view.height()));
    vertical->setPageStep(view.height());
    horizontal->setRange(0, std::max(0, page.width() + 2 * kDeskMargin - view.width()));
    horizontal->setPageStep(view.width());
}

void ReportViewer::invalidate() {
    cache_ = QPixmap();
    // Resetting cachePage_ together with the pixmap forces paintEvent to render again.
    cachePage_ = 0;
    updateScrollBars();
    viewport()->update();
}

void ReportViewer::announce() {
    emit pageChanged(page_);
    emit statusChanged(statusText());
}

QString ReportViewer::statusText() const {
    if (pageCount() == 0) {
        return {};
    }
    return tr("Página %1 de %2").arg(page_).arg(pageCount());
}

void ReportViewer::scrollSteps(int steps) {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + steps * bar->singleStep());
}

void ReportViewer::scrollStepsHorizontally(int steps) {
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() + steps * bar->singleStep());
}

bool ReportViewer::atTop() const {
    return verticalScrollBar()->value() <= 0;
}

bool ReportViewer::atBottom() const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void ReportViewer::scrollToTop() {
    verticalScrollBar()->setValue(0);
}

void ReportViewer::scrollToBottom() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ReportViewer::scrollDownOrNextPage(int steps) {
    if (!atBottom()) {
        scrollSteps(steps);
    } else if (page_ < pageCount()) {
        setCurrentPage(page_ + 1);
        scrollToTop();
    }
}

void ReportViewer::scrollUpOrPriorPage(int steps) {
    if (!atTop()) {
        scrollSteps(-steps);
    } else if (page_ > 1) {
        setCurrentPage(page_ - 1);
        // setCurrentPage has already reset the scroll ranges for the new page, so the maximum is
        // that page's bottom and reading continues upward.
        scrollToBottom();
    }
}

void ReportViewer::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), kDesk);
    if (!report_ || page_ == 0) {
        return;
    }
    const QSize size = pagePixelSize();
    // The page is rendered again only when the page or its pixel size changes, so scrolling just
    // redraws the cached pixmap.
    if (cache_.isNull() || cachePage_ != page_ || cache_.size() != size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter pagePainter(&image);
        pagePainter.scale(pixelsPerUnit(), pixelsPerUnit());
        report_->paintPage(pagePainter, page_ - 1);
        pagePainter.end();
        cache_ = QPixmap::fromImage(image);
        cachePage_ = page_;
    }
    // A page narrower than the window is centred on the desk.
    const int x = size.width() + 2 * kDeskMargin < viewport()->width()
                      ? (viewport()->width() - size.width()) / 2
                      : kDeskMargin - horizontalScrollBar()->value();
    // Vertically, the page always follows the scroll bar from the top desk margin.
    const int y = kDeskMargin - verticalScrollBar()->value();
    // A black rectangle offset by 4 pixels and painted first shows as a shadow at the right and
    // bottom.
    painter.fillRect(QRect(QPoint(x + 4, y + 4), size), Qt::black);
    painter.drawPixmap(x, y, cache_);
}

void ReportViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The fit modes depend on the viewport size, so a resize recomputes the scale, the ranges and
    // the cache.
    invalidate();
}

// Scrolling moves nothing itself, because paintEvent reads the bar values when it places the page.
void ReportViewer::scrollContentsBy(int, int) {
    viewport()->update();
}

void ReportViewer::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The status text is translated, so it is rebuilt and sent again on a language change.
        emit statusChanged(statusText());
    }
}

}  // namespace dialogs::report
