// HandSampleRing: the hand's latest finger positions over time, for the plot.
#include "HandSampleRing.h"

HandSampleRing::HandSampleRing() : m_samples(kCapacity)
{}

void HandSampleRing::push(const HandSample& sample)
{
    m_samples[m_head] = sample;
    m_head = (m_head + 1) % kCapacity;
    if (m_count < kCapacity)
        ++m_count;
    ++m_pushed;
}

void HandSampleRing::clear()
{
    m_head = 0;
    m_count = 0;
    m_pushed = 0;
}

const HandSample& HandSampleRing::at(std::size_t i) const
{
    return m_samples[(m_head + kCapacity - m_count + i) % kCapacity];
}

const HandSample* HandSampleRing::latest() const
{
    return m_count == 0 ? nullptr : &at(m_count - 1);
}

std::size_t HandSampleRing::firstWithin(double windowMs) const
{
    if (m_count == 0)
        return 0;
    const double from = latest()->timeMs - windowMs;
    // Times only increase: the first one inside the window, by bisection.
    std::size_t low = 0;
    std::size_t high = m_count - 1;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (at(middle).timeMs < from)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
