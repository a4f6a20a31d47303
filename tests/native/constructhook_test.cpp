/*
 * constructhook_test.cpp --
 *
 *	The interpreter's construction hook: when Tcl_NewObjectInstance calls
 *	it (before and after the constructor chain, also when there is no
 *	constructor, never for copies or objects made without constructors),
 *	what it sees, and what its errors and scripts do to the creation.
 */

#include "fixture.h"
#include <functional>
#include <string>
#include <vector>

namespace {

/*
 * What the hook saw, as "phase hasConstructor words..." per call, and what
 * it does on each call.
 */

struct Recorder {
    std::vector<std::string> calls;
    std::function<int(Tcl_Interp *, Object *, int)> action;
};

int
RecordingHook(ClientData clientData, Tcl_Interp *interp, Object *oPtr,
	int phase, int hasConstructor, int objc, Tcl_Obj *const *objv,
	int skip)
{
    Recorder *recPtr = (Recorder *) clientData;
    std::string call = (phase == VESK_CONSTRUCT_BEFORE) ? "before" : "after";

    call += hasConstructor ? " 1" : " 0";
    for (int i = skip; i < objc; i++) {
	call += std::string(" ") + Tcl_GetString(objv[i]);
    }
    recPtr->calls.push_back(call);
    return recPtr->action ? recPtr->action(interp, oPtr, phase) : TCL_OK;
}

class ConstructHookTest : public VeskTest {
protected:
    Recorder recorder;

    void SetUp() override {
	VeskTest::SetUp();
	VESK_FN(VeskSetConstructHook)(interp, RecordingHook, &recorder);
	Eval("set ::log {}");
    }
};

TEST_F(ConstructHookTest, BracketsTheConstructorChain)
{
    /* Classes are objects too: the hook sees their creation. */
    Eval("::ka::class create C {constructor {a b} {lappend ::log ctor}}");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{
	    "before 1 constructor {a b} {lappend ::log ctor}",
	    "after 1 constructor {a b} {lappend ::log ctor}"}));
    recorder.action = [](Tcl_Interp *interp, Object *, int phase) {
	return Tcl_Eval(interp, phase == VESK_CONSTRUCT_BEFORE
		? "lappend ::log hook-before" : "lappend ::log hook-after");
    };
    recorder.calls.clear();
    EXPECT_EQ(Eval("C create o 1 2"), "::o");
    EXPECT_EQ(Eval("set ::log"), "hook-before ctor hook-after");
    EXPECT_EQ(recorder.calls,
	    (std::vector<std::string>{"before 1 1 2", "after 1 1 2"}));

    /* Without a constructor the hook still sees the words. */
    recorder.action = nullptr;
    Eval("::ka::class create D");
    recorder.calls.clear();
    Eval("D new x y");
    EXPECT_EQ(recorder.calls,
	    (std::vector<std::string>{"before 0 x y", "after 0 x y"}));
}

TEST_F(ConstructHookTest, CopiesAndUnconstructedObjectsAreLeftAlone)
{
    Eval("::ka::class create C {constructor {} {}}");
    Eval("C create o");
    recorder.calls.clear();
    Eval("::ka::copy o p");
    Object *oPtr = VESK_FN(Tcl_NewObjectInstance)(interp,
	    ObjectNamed("::C")->asClass, "q", NULL, -1, NULL, 0);
    ASSERT_NE(oPtr, nullptr);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ConstructHookTest, AnErrorFailsTheCreationLikeAConstructorError)
{
    Eval("::ka::class create C {constructor {} {lappend ::log ctor};"
	    " destructor {lappend ::log dtor}}");
    recorder.action = [](Tcl_Interp *interp, Object *, int phase) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(phase
		== VESK_CONSTRUCT_BEFORE ? "refused before" : "refused after",
		-1));
	return TCL_ERROR;
    };
    EXPECT_EQ(EvalError("C create o"), "refused before");
    EXPECT_EQ(Eval("set ::log"), "dtor");
    EXPECT_EQ(Eval("info commands ::o"), "");

    /* Failing after the chain: the constructor ran, the object is gone. */
    recorder.action = [](Tcl_Interp *interp, Object *, int phase) {
	if (phase == VESK_CONSTRUCT_BEFORE) {
	    return TCL_OK;
	}
	Tcl_SetObjResult(interp, Tcl_NewStringObj("refused after", -1));
	return TCL_ERROR;
    };
    Eval("set ::log {}");
    EXPECT_EQ(EvalError("C create o"), "refused after");
    EXPECT_EQ(Eval("set ::log"), "ctor dtor");
    EXPECT_EQ(Eval("info commands ::o"), "");
}

TEST_F(ConstructHookTest, TheChainThatRunsIsTheOneAfterTheHook)
{
    /*
     * The hook replaces the constructor that was current when the creation
     * began; the replaced method is released, and the new one runs.
     */

    Eval("::ka::class create C {constructor {} {lappend ::log old}}");
    recorder.action = [](Tcl_Interp *interp, Object *, int phase) {
	return phase == VESK_CONSTRUCT_AFTER ? TCL_OK : Tcl_Eval(interp,
		"::ka::define C constructor {} {lappend ::log new}");
    };
    Eval("C create o");
    EXPECT_EQ(Eval("set ::log"), "new");
}

TEST_F(ConstructHookTest, AHookThatDestroysTheObject)
{
    Eval("::ka::class create C {constructor {} {lappend ::log ctor}}");
    recorder.calls.clear();
    recorder.action = [](Tcl_Interp *interp, Object *, int phase) {
	return phase == VESK_CONSTRUCT_AFTER ? TCL_OK
		: Tcl_Eval(interp, "o destroy");
    };
    EXPECT_EQ(EvalError("C create o"),
	    "object \"::o\" was destroyed by its constructor");
    EXPECT_EQ(Eval("set ::log"), "");
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(ConstructHookTest, ResultIsRestoredAndTheHookCanBeRemoved)
{
    Eval("::ka::class create C");
    recorder.action = [](Tcl_Interp *interp, Object *, int) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj("hook result", -1));
	return TCL_OK;
    };
    EXPECT_EQ(Eval("set r [C create o]; set r"), "::o");
    VESK_FN(VeskSetConstructHook)(interp, NULL, &recorder);
    EXPECT_EQ(fPtr->constructHookData, nullptr);
    recorder.calls.clear();
    Eval("C create p");
    EXPECT_TRUE(recorder.calls.empty());
}

}
