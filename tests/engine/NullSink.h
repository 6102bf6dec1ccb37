#pragma once

// A run sink that drops every report, for tests that read a run's logs or record.

#include "engine/AnalysisRun.h"

struct NullSink : velmora::RunSink
{
    void processed(const std::string&) override {}
    void keyed(const std::string&, velmora::Count, const velmora::Number&, const velmora::Number&) override {}
    void filekeyed(const std::string&, const std::string&, const std::vector<std::string_view>&) override {}
    void ranked(const velmora::RankedRow&) override {}
    void errored(const std::string&) override {}
};
