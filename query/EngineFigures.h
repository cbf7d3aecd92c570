#pragma once

#include "AnswerOutcome.h"
#include "Engine.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <array>
#include <cstdint>
#include <optional>

// What one engine other than Baidu gave for a domain: the pages indexed in
// all and within each window (by IndexWindow), each with its answer. The
// count means something only where the answer obtained it.
struct EngineFigures
{
    struct Figure
    {
        AnswerRecord answer{};
        std::int64_t count = 0;
        // Shown only: where the figure was taken from an earlier row that
        // obtained it, that row's query time.
        QDateTime carried{};
        bool operator==(const Figure &) const = default;
    };

    Engine engine = Engine::So360;
    std::array<Figure, IndexWindows> figures{};
    // Shown only: the engine's total of the latest earlier day that
    // obtained one, and that day; what the change column measures against
    // when it follows this engine.
    std::optional<std::int64_t> previousTotal{};
    QDate previousDay{};

    bool operator==(const EngineFigures &) const = default;
};

// A row's engines, in the order they were asked; none for a Baidu-only run.
using EngineFigureList = QList<EngineFigures>;
