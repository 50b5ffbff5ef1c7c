#include "platform/banded_stroke.h"

#include "platform/polyline_runs.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace plat {

namespace {

constexpr int kMaxThreads = 4;
// More bands than threads: a band's work follows how much of the line crosses it,
// and a thread that is held up holds up only a small band.
constexpr int kBandsPerThread = 2;
constexpr int kMaxBands = kMaxThreads * kBandsPerThread;
// A band narrower than this costs more in hand-over than it saves.
constexpr int kMinBandPixels = 64;
constexpr int kMinPoints = 4;

std::atomic<bool> bandedStrokes{true};
std::atomic<long> bandedCount{0};

int threadLimit() {
    static const int n = std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxThreads);
    return n;
}

// The band threads. A stroke is handed over in a few microseconds only to a thread
// that is awake: after a job a thread spins a little while for the next one (a
// frame strokes its lines back to back), then sleeps. The caller takes bands too,
// so no band waits for a thread to wake up. Callers take turns.
class BandCrew {
public:
    explicit BandCrew(int workers) {
        for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    }
    ~BandCrew() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    BandCrew(const BandCrew&) = delete;
    BandCrew& operator=(const BandCrew&) = delete;

    struct Outcome {
        int OwnBands = 0;   // the bands the caller drew itself
        double Own = 0;     // seconds the caller drew
        double Waited = 0;  // seconds it then waited for the band threads
    };

    // job(0 .. bands - 1), each once, on the caller and the band threads; returns when all are done.
    Outcome Run(int bands, const std::function<void(int)>& job) {
        std::lock_guard turn(callers_);
        const uint64_t round = (claim_.load() >> kIndexBits) + 1;
        job_ = &job;
        bands_ = bands;
        remaining_ = bands;
        claim_.store(round << kIndexBits);
        if (sleepers_.load() > 0) {
            std::lock_guard lock(mutex_);
            wake_.notify_all();
        }
        Outcome outcome;
        const auto start = std::chrono::steady_clock::now();
        outcome.OwnBands = takeBands(round);
        const auto own = std::chrono::steady_clock::now();
        for (int spins = 0; remaining_.load() > 0; ++spins) {
            if (spins < 4000) pause();
            else std::this_thread::yield();
        }
        claim_.store(round << kIndexBits | kClosed);
        outcome.Own = std::chrono::duration<double>(own - start).count();
        outcome.Waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - own).count();
        return outcome;
    }

private:
    static constexpr int kIndexBits = 16;
    static constexpr uint64_t kClosed = (uint64_t(1) << kIndexBits) - 1;

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    static bool open(uint64_t claim) { return (claim & kClosed) != kClosed; }

    // Claims and draws bands of the round while there are any. The job and the band
    // count are read only while the round is open: they change only after it closed.
    int takeBands(uint64_t round) {
        const std::function<void(int)>* job = job_.load();
        const int bands = bands_.load();
        uint64_t claim = claim_.load();
        for (int taken = 0;; ++taken) {
            for (;;) {
                if ((claim >> kIndexBits) != round || !open(claim) || int(claim & kClosed) >= bands) return taken;
                if (claim_.compare_exchange_weak(claim, claim + 1)) break;
            }
            (*job)(int(claim & kClosed));
            remaining_.fetch_sub(1);
            claim = claim_.load();
        }
    }

    void work() {
        uint64_t seen = 0;
        for (;;) {
            // Spin for about a fifth of a millisecond, then sleep until the next stroke.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
            uint64_t claim = claim_.load();
            for (int spins = 1; !(open(claim) && (claim >> kIndexBits) != seen); ++spins) {
                if ((spins & 63) == 0 && std::chrono::steady_clock::now() > until) {
                    std::unique_lock lock(mutex_);
                    sleepers_.fetch_add(1);
                    wake_.wait(lock, [&] {
                        claim = claim_.load();
                        return stop_ || (open(claim) && (claim >> kIndexBits) != seen);
                    });
                    sleepers_.fetch_sub(1);
                    if (stop_) return;
                    break;
                }
                pause();
                claim = claim_.load();
            }
            seen = claim >> kIndexBits;
            takeBands(seen);
        }
    }

    std::vector<std::thread> threads_;
    std::mutex callers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<uint64_t> claim_{kClosed}; // the round above the band index; an index of all ones is closed
    std::atomic<const std::function<void(int)>*> job_{nullptr};
    std::atomic<int> bands_{0};
    std::atomic<int> remaining_{0};
    std::atomic<int> sleepers_{0};
};

BandCrew& bandCrew() {
    static BandCrew crew(threadLimit() - 1);
    return crew;
}

// Images over the painter's pixels, one per band, each with its own paint engine;
// kept while the pixels stay where they are, since an engine is costly to make.
struct BandSurfaces {
    const uchar* bits = nullptr;
    int width = 0, height = 0;
    qsizetype bytesPerLine = 0;
    QImage::Format format = QImage::Format_Invalid;
    std::array<QImage, kMaxBands> images;

    void over(const QImage& target) {
        if (target.constBits() == bits && target.width() == width && target.height() == height &&
            target.bytesPerLine() == bytesPerLine && target.format() == format)
            return;
        bits = target.constBits();
        width = target.width();
        height = target.height();
        bytesPerLine = target.bytesPerLine();
        format = target.format();
        // The band painters write exactly where the target's own painter would.
        for (QImage& image : images)
            image = QImage(const_cast<uchar*>(bits), width, height, bytesPerLine, format);
    }
};

// The state of the caller's painter that a stroke depends on.
struct StrokeState {
    QPen pen;
    QPainter::RenderHints hints;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    double opacity = 1;
    Qt::BGMode backgroundMode = Qt::TransparentMode;
    QBrush background;
    QPointF brushOrigin;
};

// How far the stroke reaches beyond its centre line, in pixels, with a margin for smoothing.
double reachOf(const QPen& pen) {
    const double half = pen.widthF() / 2;
    double join = half;
    if (pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin)
        join = std::max(half, pen.miterLimit() * pen.widthF());
    const double cap = pen.capStyle() == Qt::SquareCap ? half * M_SQRT2 : half;
    return std::ceil(std::max(join, cap)) + 3;
}

template <class Point> void addRun(QPainterPath& path, std::span<const Point> run) {
    path.moveTo(run[0]);
    for (size_t i = 1; i < run.size(); ++i) path.lineTo(run[i]);
}

template <class Point>
void strokeBand(QImage& surface, const StrokeState& s, const QRect& band, std::span<const Point> points,
                bool byRuns, double reach) {
    QPainter p(&surface);
    p.setRenderHints(s.hints);
    p.setCompositionMode(s.mode);
    p.setOpacity(s.opacity);
    p.setBackgroundMode(s.backgroundMode);
    p.setBackground(s.background);
    p.setBrushOrigin(s.brushOrigin);
    p.setClipRect(band);
    p.setPen(s.pen);
    if (!byRuns) {
        p.drawPolyline(points.data(), int(points.size()));
        return;
    }
    // The runs are stroked as one path: where two of them overlap, a translucent or
    // smoothed edge is blended once, as in the single stroke.
    std::span<const Point> first;
    QPainterPath runs;
    int count = 0;
    ForEachRunNear(points, band.left() - reach, band.top() - reach, band.right() + 1 + reach,
                   band.bottom() + 1 + reach, [&](std::span<const Point> run) {
                       if (++count == 1) {
                           first = run;
                           return;
                       }
                       if (count == 2) addRun(runs, first);
                       addRun(runs, run);
                   });
    if (count == 1) p.drawPolyline(first.data(), int(first.size()));
    else if (count > 1) p.strokePath(runs, s.pen);
}

// On a machine whose processors are taken by others the band threads come late or
// not at all, and a banded stroke costs more than one on the caller. Strokes on
// which the caller drew every band or waited longer than it drew count against
// the bands; after a few, the next strokes are drawn on the caller before the
// bands are tried again. Only the thread that draws keeps this tally.
struct CrewTally {
    int strikes = 0;
    int serialLeft = 0;
};
thread_local CrewTally crewTally;
constexpr int kStrikes = 4;
constexpr int kSerialStrokes = 64;

bool crewResting() {
    if (crewTally.serialLeft <= 0) return false;
    --crewTally.serialLeft;
    return true;
}

void crewHelped(const BandCrew::Outcome& outcome, int bands) {
    const bool late = outcome.OwnBands >= bands || outcome.Waited > outcome.Own;
    if (!late) {
        crewTally.strikes = std::max(0, crewTally.strikes - 1);
        return;
    }
    if (++crewTally.strikes < kStrikes) return;
    crewTally.strikes = 0;
    crewTally.serialLeft = kSerialStrokes;
}

template <class Point> bool strokeInBands(QPainter& painter, const Point* points, int count) {
    if (!bandedStrokes.load(std::memory_order_relaxed) || points == nullptr || count < kMinPoints) return false;
    if (threadLimit() < 2 || !painter.isActive() || painter.paintEngine() == nullptr ||
        painter.paintEngine()->type() != QPaintEngine::Raster || painter.device() == nullptr ||
        painter.device()->devType() != QInternal::Image)
        return false;
    const auto* target = static_cast<const QImage*>(painter.device());
    // A shared image would be copied by a write: the band painters must meet the painter's own pixels.
    if (!target->isDetached() || target->devicePixelRatio() != 1.0 || target->depth() < 8) return false;
    const QPen pen = painter.pen();
    if (pen.isCosmetic() || !(pen.widthF() > 1.0) || pen.brush().style() != Qt::SolidPattern ||
        !painter.testRenderHint(QPainter::Antialiasing) || painter.combinedTransform().type() != QTransform::TxNone)
        return false;

    QRect bounds = target->rect();
    if (painter.hasClipping()) {
        const QRegion clip = painter.clipRegion();
        if (clip.rectCount() != 1 || painter.clipPath().boundingRect() != QRectF(clip.boundingRect())) return false;
        bounds &= clip.boundingRect();
    }
    double x0 = points[0].x(), y0 = points[0].y(), x1 = x0, y1 = y0;
    for (int i = 1; i < count; ++i) {
        x0 = std::min<double>(x0, points[i].x());
        x1 = std::max<double>(x1, points[i].x());
        y0 = std::min<double>(y0, points[i].y());
        y1 = std::max<double>(y1, points[i].y());
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return false;
    const double reach = reachOf(pen);
    auto pixel = [](double v) { return int(std::clamp(v, -1.0e6, 1.0e6)); };
    const QRect area = bounds & QRect(QPoint(pixel(std::floor(x0 - reach)), pixel(std::floor(y0 - reach))),
                                      QPoint(pixel(std::ceil(x1 + reach)), pixel(std::ceil(y1 + reach))));
    if (area.isEmpty()) return false;
    const bool rows = area.height() >= area.width();
    const int extent = rows ? area.height() : area.width();
    const int bands = std::min(threadLimit() * kBandsPerThread, extent / kMinBandPixels);
    if (bands < 2 || crewResting()) return false;

    thread_local BandSurfaces callerSurfaces;
    // The band threads draw on the caller's surfaces (a thread_local name would be their own).
    BandSurfaces& surfaces = callerSurfaces;
    surfaces.over(*target);
    const StrokeState state{pen,
                            painter.renderHints(),
                            painter.compositionMode(),
                            painter.opacity(),
                            painter.backgroundMode(),
                            painter.background(),
                            painter.brushOrigin()};
    const bool byRuns = pen.style() == Qt::SolidLine;
    const std::span<const Point> line(points, size_t(count));
    auto bandRect = [&](int k) {
        const int from = extent * k / bands, to = extent * (k + 1) / bands;
        return rows ? QRect(area.left(), area.top() + from, area.width(), to - from)
                    : QRect(area.left() + from, area.top(), to - from, area.height());
    };
    const std::function<void(int)> job = [&](int k) {
        strokeBand(surfaces.images[size_t(k)], state, bandRect(k), line, byRuns, reach);
    };
    crewHelped(bandCrew().Run(bands, job), bands);
    bandedCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

} // namespace

bool StrokePolylineInBands(QPainter& painter, const QPoint* points, int count) {
    return strokeInBands(painter, points, count);
}

bool StrokePolylineInBands(QPainter& painter, const QPointF* points, int count) {
    return strokeInBands(painter, points, count);
}

void SetBandedStrokes(bool on) {
    bandedStrokes.store(on, std::memory_order_relaxed);
    crewTally = CrewTally{};
}

bool BandedStrokes() { return bandedStrokes.load(std::memory_order_relaxed); }

long BandedStrokeCount() { return bandedCount.load(std::memory_order_relaxed); }

} // namespace plat
