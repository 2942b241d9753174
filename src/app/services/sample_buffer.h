#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quorvalen {

// Sample queue that drops from the front without moving the rest each time; storage is reused.
class SampleBuffer {
public:
    std::size_t size() const { return data_.size() - head_; }
    bool empty() const { return size() == 0; }
    const double* data() const { return data_.data() + head_; }
    double operator[](std::size_t i) const { return data_[head_ + i]; }

    void append(const double* samples, std::size_t count) {
        if (head_ > 0 && (head_ >= data_.size() / 2 || data_.size() + count > data_.capacity())) compact();
        data_.insert(data_.end(), samples, samples + count);
    }
    void dropFront(std::size_t count) {
        head_ += std::min(count, size());
        if (head_ == data_.size()) clear();
    }
    // Keeps only the newest count samples.
    void keepLast(std::size_t count) {
        if (size() > count) dropFront(size() - count);
    }
    void clear() {
        data_.clear();
        head_ = 0;
    }
    std::vector<double> copy() const { return {data_.begin() + head_, data_.end()}; }
    // The samples of storage it holds on to.
    std::size_t capacity() const { return data_.capacity(); }

private:
    void compact() {
        data_.erase(data_.begin(), data_.begin() + head_);
        head_ = 0;
    }

    std::vector<double> data_;
    std::size_t head_ = 0;
};

}  // namespace quorvalen
