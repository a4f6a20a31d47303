/*
 * threads_test.cpp --
 *
 *	Several threads at once, each with interpreters of its own that load
 *	the library and run a workload over classes, inheritance, filters,
 *	mixins, forwards, copies and destruction. No interpreter state is
 *	shared; the library's only process-wide state is the record counts of
 *	the checking builds and each thread's remembered Foundation. Each
 *	thread's results are checked against values computed here, and the
 *	record counts must come back to where they were once all threads are
 *	done. The sanitizer build runs this with ThreadSanitizer's cousins
 *	AddressSanitizer and UndefinedBehaviorSanitizer.
 */

#include "fixture.h"
#include <string>
#include <thread>
#include <vector>

namespace {

/*
 * The workload: a diamond of classes with a filter and a mixin, per-object
 * methods, a forward and a copy, called many times; its result is a sum that
 * depends on the thread's index, and the classes are destroyed at the end.
 */

const char *const workload = R"(
    ::ka::class create Base {
	constructor {k} {my variable n; set n $k}
	method value {} {my variable n; expr {[info exists n] ? $n : 100}}
	method twice {} {expr {2 * [my value]}}
    }
    ::ka::class create Left {superclass Base; method value {} {expr {[next] + 1}}}
    ::ka::class create Right {superclass Base; method value {} {expr {[next] + 10}}}
    ::ka::class create Counter {
	method Count {args} {incr ::calls; next {*}$args}
    }
    ::ka::class create Diamond {
	superclass Left Right
	mixin Counter
	filter Count
	forward plus ::tcl::mathop::+
    }
    set ::calls 0
    set sum 0
    for {set i 0} {$i < $rounds} {incr i} {
	set o [Diamond new [expr {$index + $i}]]
	::ka::define $o self.method value {} {expr {[next] * 2}}
	set copy [::ka::copy $o]
	incr sum [$o value]
	incr sum [$copy twice]
	incr sum [$o plus 1 2]
	$o destroy
	$copy destroy
    }
    Base destroy
    Counter destroy
    list $sum $::calls [llength [info class instances ::ka::object]]
)";

/*
 * What the workload must give for a thread index: per round, with
 * k = index + i, the object's value is 2 * (k + 11); the copy has the
 * per-object method too but none of the variables (no constructor runs for
 * a copy), so its twice gives 2 * 2 * (100 + 11); the forward adds 3. The
 * filter counts every call that enters an object, not those that go on with
 * next: the constructor's "my variable", value and its "my variable",
 * twice with its "my value" and that one's "my variable", plus, and the two
 * destroys: nine per round.
 */

std::string
ExpectedResult(int index, int rounds)
{
    long sum = 0;

    for (int i = 0; i < rounds; i++) {
	long k = index + i;
	sum += 2 * (k + 11) + 2 * 2 * (100 + 11) + 3;
    }
    return std::to_string(sum) + " " + std::to_string(9 * rounds) + " 0";
}

/*
 * Runs the workload in a fresh interpreter of the calling thread and gives
 * its result, or the error message prefixed by "error: ".
 */

std::string
RunWorkload(int index, int rounds)
{
    Tcl_Interp *interp = NewVeskInterp();

    if (interp == nullptr) {
	return "error: no interpreter";
    }
    Tcl_SetVar2Ex(interp, "index", NULL, Tcl_NewIntObj(index), 0);
    Tcl_SetVar2Ex(interp, "rounds", NULL, Tcl_NewIntObj(rounds), 0);

    std::string result;

    if (Tcl_Eval(interp, workload) != TCL_OK) {
	result = std::string("error: ") + Tcl_GetStringResult(interp);
    } else {
	result = Tcl_GetStringResult(interp);
    }
    Tcl_DeleteInterp(interp);
    return result;
}

/*
 * The record counts of the checking builds (empty in the normal build),
 * read from a short-lived interpreter of the calling thread.
 */

std::string
LiveRecords()
{
    Tcl_Interp *interp = NewVeskInterp();
    std::string counts;

    if (interp != nullptr) {
	if (Tcl_Eval(interp, "if {[llength [info commands "
		"::ka::Test::liveRecords]]} {::ka::Test::liveRecords}")
		== TCL_OK) {
	    counts = Tcl_GetStringResult(interp);
	}
	Tcl_DeleteInterp(interp);
    }
    return counts;
}

/*
 * Starts the threads, each running body(index), and waits for all of them.
 * Every thread lets Tcl release its thread data before it ends.
 */

template <typename F>
void
RunThreads(int count, F body)
{
    std::vector<std::thread> threads;

    for (int t = 0; t < count; t++) {
	threads.emplace_back([t, &body] {
	    body(t);
	    Tcl_FinalizeThread();
	});
    }
    for (std::thread &thread : threads) {
	thread.join();
    }
}

const int THREADS = 8;

TEST(ThreadsTest, SeparateInterpretersRunAtOnce)
{
    const int rounds = 60;
    std::vector<std::string> results(THREADS);
    std::string before = LiveRecords();

    RunThreads(THREADS, [&](int t) {
	results[t] = RunWorkload(t * 1000, rounds);
    });
    for (int t = 0; t < THREADS; t++) {
	EXPECT_EQ(results[t], ExpectedResult(t * 1000, rounds))
		<< "thread " << t;
    }
    EXPECT_EQ(LiveRecords(), before);
}

TEST(ThreadsTest, InterpretersComeAndGoInEveryThread)
{
    /*
     * Many short-lived interpreters per thread, so that interpreters are
     * created and deleted in some threads while others call methods; the
     * thread's remembered Foundation must follow each new interpreter.
     */

    const int interps = 15;
    std::vector<std::vector<std::string>> results(THREADS);
    std::string before = LiveRecords();

    RunThreads(THREADS, [&](int t) {
	for (int n = 0; n < interps; n++) {
	    results[t].push_back(RunWorkload(t + n, 3));
	}
    });
    for (int t = 0; t < THREADS; t++) {
	ASSERT_EQ(results[t].size(), (size_t) interps);
	for (int n = 0; n < interps; n++) {
	    EXPECT_EQ(results[t][n], ExpectedResult(t + n, 3))
		    << "thread " << t << ", interpreter " << n;
	}
    }
    EXPECT_EQ(LiveRecords(), before);
}

TEST(ThreadsTest, TwoInterpretersInterleavedInOneThread)
{
    /*
     * Alternating between two interpreters of one thread makes every call
     * miss the remembered Foundation of the other: each must still find its
     * own.
     */

    RunThreads(THREADS, [&](int t) {
	Tcl_Interp *a = NewVeskInterp();
	Tcl_Interp *b = NewVeskInterp();

	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	for (Tcl_Interp *interp : {a, b}) {
	    ASSERT_EQ(Tcl_Eval(interp, "::ka::class create C {"
		    "method m {} {my variable n; incr n}}; C create c"),
		    TCL_OK) << Tcl_GetStringResult(interp);
	}
	for (int i = 0; i < 50; i++) {
	    ASSERT_EQ(Tcl_Eval(a, "c m"), TCL_OK);
	    ASSERT_EQ(Tcl_Eval(b, "c m; c m"), TCL_OK);
	}
	EXPECT_STREQ(Tcl_GetStringResult(a), "50") << "thread " << t;
	EXPECT_STREQ(Tcl_GetStringResult(b), "100") << "thread " << t;
	Tcl_DeleteInterp(a);
	Tcl_DeleteInterp(b);
    });
}

} // namespace
