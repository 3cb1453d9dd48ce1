// Scales a picture by area averaging while it is decoded, one row at a time,
// so that no bitmap of the decoded size is ever held. Private to the layer.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <QImage>

class AreaScaler {
public:
    // Fills Target (Format_RGB888, of the size wanted) from a source of the
    // given size, fed row after row.
    AreaScaler(int sourceWidth, int sourceHeight, QImage& target);

    // The next source row, three bytes (R, G, B) a pixel.
    void AddRow(const std::uint8_t* rgb);

private:
    // How the pixels of one line (a row or a column) of size From lie over
    // those of a line of size To, in units that make a From pixel To long and
    // a To pixel From long: pixel I covers the pixels first[I], first[I] + 1,
    // ... of the other line by lengths[start[I]] ... lengths[start[I + 1] - 1].
    struct Overlaps {
        Overlaps(int from, int to);
        std::vector<int> first;
        std::vector<int> start;
        std::vector<std::uint32_t> lengths;
    };

    void OpenRow();
    void FinishRow(int row);

    QImage& target_;
    // Target columns over source columns, source rows over target rows.
    Overlaps columns_;
    // The column overlaps as shares of a target pixel's value.
    std::vector<std::uint64_t> weights_;
    Overlaps rows_;
    std::size_t sourceValues_;
    // Target rows that have had some but not all of their source rows, at
    // the source's width.
    std::deque<std::vector<std::uint32_t>> open_;
    // Finished rows' sums, for reuse.
    std::vector<std::vector<std::uint32_t>> spare_;
    int firstOpen_ = 0;
    int sourceRow_ = 0;
};
