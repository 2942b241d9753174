#pragma once

#include <QtGlobal>

namespace quorvalen {

// The source of one device row of a projected picture: for the pixel centre x, the image point
// ((ax x + bx) / w, (ay x + by) / w) with w = aw x + bw.
struct ProjectedRowMap {
    double ax, bx, ay, by, aw, bw;
};

// A premultiplied picture and the part of it that is sampled, whose edge pixels are clear.
struct ProjectedSource {
    const uchar* bits;
    qsizetype bytesPerLine;
    int left, top, right, bottom;
};

enum class ProjectedRowPath { baseline, avx2 };

bool projectedRowPathSupported(ProjectedRowPath path);
ProjectedRowPath bestProjectedRowPath();

// Bilinear samples of the source for the pixels [from, to) of a row whose first pixel centre is x0, into
// out[0, to - from). A sample whose neighbours reach past the source's part is clear, as its clear edge makes
// it. Every path gives the same bits.
void sampleProjectedRow(ProjectedRowPath path, const ProjectedSource& source, const ProjectedRowMap& map, double x0,
                        int from, int to, quint32* out);

namespace detail {
// Added to source coordinates so that truncation floors them (samples never lie this far left of the image).
constexpr int kProjectedBias = 1024;
void sampleProjectedRowAvx2(const ProjectedSource& source, const ProjectedRowMap& map, double x0, int from, int to,
                            quint32* out);
}  // namespace detail

}  // namespace quorvalen
