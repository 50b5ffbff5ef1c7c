// Towns of growing size for bench_scale: the demo town at 1x, 4x and 16x the
// bench town's sizes, written once into the build folder and kept there until
// the town builder changes. Each bench/scale_*.cpp registers its goal printers
// (and any code that must run in a process of its own) with the macros below;
// the program's main (scale_towns.cpp) makes the QApplication, runs the Google
// benchmarks, then every goal printer in the order the files registered them.
//
// VELMORA_SCALE_FACTORS=1,4 limits the factors a run measures (default 1,4,16);
// --scale_goals=TEXT runs only the goal printers whose name contains TEXT.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace scale {

// The bench town (bench_startup's big town); a town of factor f has f times both.
inline constexpr int kObjects = 200000;
inline constexpr int kCards = 50000;

// The factors this run measures, ascending.
const std::vector<int>& factors();

// The program folder of the cached town of factor f; its town is in
// <folder>/demograd. Written first when missing or left by another builder.
// Read it only: a start-up writes into its town folder, so run one in a copy.
QString townFolder(int factor);
// The town folder itself (<program folder>/demograd).
QString townDir(int factor);
// Copies the cached town of factor f into the new program folder target.
void copyTown(int factor, const QString& target);

// Seconds the program's QApplication took to construct, for floors that count it.
double applicationSeconds();

// A goal printer: measures what it needs (or reads what its benchmarks left) and
// prints its `goal <name>: <ratio> (limit <= <limit>)` lines.
int addGoal(const char* name, std::function<void()> print);

// Code that runs in a fresh process of this program: runChild starts it with
// "--scale-child=<name>" and args, forwards its stderr and returns what it printed
// on stdout; a child that fails ends the run. run returns the process's exit code.
int addChild(const char* name, std::function<int(const QStringList& args)> run);
QByteArray runChild(const char* name, const QStringList& args = {});

} // namespace scale

#define VELMORA_SCALE_CAT2(a, b) a##b
#define VELMORA_SCALE_CAT(a, b) VELMORA_SCALE_CAT2(a, b)
// At namespace scope: VELMORA_SCALE_GOAL("click", [] { ... std::printf("goal ...") ...; });
#define VELMORA_SCALE_GOAL(name, ...)                                                                        \
    [[maybe_unused]] static const int VELMORA_SCALE_CAT(scaleGoal_, __LINE__) =                              \
        ::scale::addGoal(name, __VA_ARGS__)
#define VELMORA_SCALE_CHILD(name, ...)                                                                       \
    [[maybe_unused]] static const int VELMORA_SCALE_CAT(scaleChild_, __LINE__) =                             \
        ::scale::addChild(name, __VA_ARGS__)
