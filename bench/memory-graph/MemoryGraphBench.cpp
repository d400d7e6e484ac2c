// What the memory graph costs: one physics step with 500 and with 2,000
// nodes set directly on the engine (alpha 1, so every step is active), and
// a rebuild from a store of 2,000 memories (capped to 150 nodes).
//
//   bench_memory_graph [steps]   (default 200 steps per size)
//
// Target: under 4 ms per step for 2,000 nodes, a quarter of a 60 Hz frame.
#include "App/Memory/BrainEngine.h"

#include "Store/MemoryFact.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace ovik;

namespace {

// The CPU time of this thread, in milliseconds: on a busy machine the wall
// time also counts the time other processes had the core.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void benchSteps(int count, int steps)
{
    QRandomGenerator random(count);
    QList<BrainEngine::Node> nodes;
    QList<BrainEngine::Edge> edges;
    for (int i = 0; i < count; ++i) {
        BrainEngine::Node node;
        node.id = QStringLiteral("fact-MemoryFact/%1").arg(i + 1);
        node.label = node.id;
        node.kind = NodeKind(i % 6);
        node.position = QPointF(100 + random.bounded(800.0), 100 + random.bounded(600.0));
        node.seeded = true;
        node.group = i % 4;
        node.degree = random.bounded(1.0);
        nodes.append(node);
    }
    // About 1.5 similarity edges per node, as a rebuild yields at most.
    for (int i = 0; i + 1 < count; i += 2) {
        edges.append({nodes[i].id + "~" + nodes[i + 1].id, nodes[i].id, nodes[i + 1].id, 0.6, false, std::nullopt});
        if (i + 3 < count)
            edges.append({nodes[i].id + "~" + nodes[i + 3].id, nodes[i].id, nodes[i + 3].id, 0.4, false, std::nullopt});
    }
    BrainEngine engine;
    engine.setRandom(&random);
    engine.setGraph(nodes, edges, 4);
    std::vector<double> times;
    std::vector<double> cpu;
    for (int s = 0; s < steps; ++s) {
        engine.setAlpha(1.0);
        QElapsedTimer timer;
        const double cpuStart = threadCpuMs();
        timer.start();
        engine.step(1000, 800);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
    }
    std::printf("step, %5d nodes: median %.3f ms (CPU %.3f ms), worst %.3f ms over %d steps\n", count, median(times),
                median(cpu), *std::max_element(times.begin(), times.end()), steps);
}

void benchRebuild()
{
    QTemporaryDir folder;
    auto container = ModelContainer::open(folder.filePath(QStringLiteral("bench.store")));
    ModelContext& context = *container->mainContext();
    const char* words[] = {"garden", "budget", "travel", "python", "coffee", "violin", "running", "family",
                           "design", "kitchen", "meeting", "launch", "review", "health", "reading", "music"};
    QRandomGenerator random(7);
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc());
    for (int i = 0; i < 2000; ++i) {
        QString text;
        for (int w = 0; w < 8; ++w)
            text += QString::fromLatin1(words[random.bounded(16)]) + QLatin1Char(' ');
        text += QStringLiteral("note %1").arg(i);
        context.insert(new MemoryFact(text, QStringLiteral("fact"), QStringLiteral("chat"), start.addSecs(i * 60)));
    }
    context.save();
    std::vector<double> times;
    for (int run = 0; run < 20; ++run) {
        BrainEngine engine;
        QElapsedTimer timer;
        timer.start();
        engine.rebuild(context);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("rebuild from 2000 memories (150 nodes): median %.3f ms, worst %.3f ms over 20 runs\n", median(times),
                *std::max_element(times.begin(), times.end()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int steps = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    benchSteps(150, steps);
    benchSteps(500, steps);
    benchSteps(2000, steps);
    benchRebuild();
    return 0;
}
