/*
 * constructhook_test.cpp --
 *
 *	Construction hooks set per class through the extension table: which
 *	creations call them (the class's instances, its subclasses', those of
 *	classes that mix it in, never a class whose way does not meet it;
 *	never copies or objects made without constructors), what they see,
 *	the order of several, what their errors and scripts do to the
 *	creation, and that a change of the class graph or of the hooks is
 *	seen by the next creation.
 */

#include "fixture.h"
#include <functional>
#include <string>
#include <vector>

namespace {

/*
 * What a hook saw, as "label phase hasConstructor words..." per call, and
 * what it does on each call.
 */

struct Recorder {
    std::vector<std::string> calls;
    std::function<int(Tcl_Interp *, Object *, int)> action;
};

struct LabelledHook {
    Recorder *recPtr;
    std::string label;
    VeskConstructHook hook;
};

int
RecordingHook(ClientData clientData, Tcl_Interp *interp, Object *oPtr,
	int phase, int hasConstructor, int objc, Tcl_Obj *const *objv,
	int skip)
{
    LabelledHook *labelled = (LabelledHook *) clientData;
    std::string call = labelled->label
	    + (phase == VESK_CONSTRUCT_BEFORE ? " before" : " after");

    call += hasConstructor ? " 1" : " 0";
    for (int i = skip; i < objc; i++) {
	call += std::string(" ") + Tcl_GetString(objv[i]);
    }
    labelled->recPtr->calls.push_back(call);
    return labelled->recPtr->action
	    ? labelled->recPtr->action(interp, oPtr, phase) : TCL_OK;
}

typedef std::vector<std::string> Calls;

class ConstructHookTest : public VeskTest {
protected:
    Recorder recorder;
    LabelledHook first{&recorder, "A", {1, "A", RecordingHook, &first}};
    LabelledHook second{&recorder, "B", {1, "B", RecordingHook, &second}};

    void SetUp() override {
	VeskTest::SetUp();
	ASSERT_NE((Tcl_InitStubs)(interp, "8.6", 0), nullptr);
	ASSERT_STREQ(Vesk_InitExtStubs(interp, "0.1", 0), "0.1")
		<< Tcl_GetStringResult(interp);
	Eval("set ::log {}");
    }

    void SetHook(const char *className, LabelledHook *hookPtr) {
	VeskSetClassConstructHook(interp, ObjectNamed(className)->asClass,
		hookPtr ? &hookPtr->hook : NULL);
    }

    Calls CallsOf(const char *script) {
	recorder.calls.clear();
	Eval(script);
	return recorder.calls;
    }
};

TEST_F(ConstructHookTest, OnlyTheWaysThatMeetTheClass)
{
    Eval("::ka::class create P; ::ka::class create Plain;"
	    " ::ka::class create Sub {superclass P};"
	    " ::ka::class create Mixer {mixin P};"
	    " ::ka::class create SubMixer {superclass Mixer}");
    SetHook("::P", &first);

    const struct {
	const char *script;
	Calls calls;
    } cases[] = {
	{"P new", {"A before 0", "A after 0"}},
	{"Sub new x y", {"A before 0 x y", "A after 0 x y"}},
	{"Mixer new", {"A before 0", "A after 0"}},
	{"SubMixer new", {"A before 0", "A after 0"}},
	{"Plain new", {}},
	{"::ka::object new", {}},
    };
    for (const auto &c : cases) {
	EXPECT_EQ(CallsOf(c.script), c.calls) << c.script;
    }

    /* The next creation sees a change of the graph, and of the hooks. */
    Eval("::ka::define Plain superclass Sub");
    EXPECT_EQ(CallsOf("Plain new").size(), 2u);
    Eval("::ka::define Mixer mixin");
    EXPECT_EQ(CallsOf("SubMixer new"), Calls{});
    SetHook("::P", NULL);
    EXPECT_EQ(CallsOf("Sub new"), Calls{});
}

TEST_F(ConstructHookTest, EachHookOnceInWayOrderAfterPhasesReversed)
{
    Eval("::ka::class create P; ::ka::class create Q {superclass P};"
	    " ::ka::class create M; ::ka::class create C {superclass Q;"
	    " mixin M; constructor {args} {lappend ::log ctor}}");
    SetHook("::P", &first);
    SetHook("::Q", &first);
    SetHook("::M", &second);
    EXPECT_EQ(CallsOf("C new 1"), (Calls{"A before 1 1", "B before 1 1",
	    "B after 1 1", "A after 1 1"}));
    EXPECT_EQ(Eval("set ::log"), "ctor");
}

TEST_F(ConstructHookTest, CopiesKeepTheHookButAreNotConstructed)
{
    Eval("::ka::class create C {constructor {} {}}");
    SetHook("::C", &first);
    Eval("C create o");
    EXPECT_EQ(CallsOf("::ka::copy o p"), Calls{});
    Object *oPtr = VESK_FN(Tcl_NewObjectInstance)(interp,
	    ObjectNamed("::C")->asClass, "q", NULL, -1, NULL, 0);
    ASSERT_NE(oPtr, nullptr);
    EXPECT_TRUE(recorder.calls.empty());

    /* A copy of the class names the hook as its source does. */
    Eval("::ka::copy C D");
    EXPECT_EQ(CallsOf("D new").size(), 2u);
}

TEST_F(ConstructHookTest, AnErrorFailsTheCreationLikeAConstructorError)
{
    Eval("::ka::class create C {constructor {} {lappend ::log ctor};"
	    " destructor {lappend ::log dtor}}");
    SetHook("::C", &first);
    recorder.action = [](Tcl_Interp *interp, Object *, int phase) {
	if (phase == VESK_CONSTRUCT_AFTER) {
	    return TCL_OK;
	}
	Tcl_SetObjResult(interp, Tcl_NewStringObj("refused before", -1));
	return TCL_ERROR;
    };
    EXPECT_EQ(EvalError("C create o"), "refused before");
    EXPECT_EQ(recorder.calls, Calls{"A before 1"});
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

TEST_F(ConstructHookTest, AFailedConstructorStillEndsTheHook)
{
    Eval("::ka::class create C {constructor {} {error broken}}");
    SetHook("::C", &first);
    recorder.calls.clear();
    EXPECT_EQ(EvalError("C create o"), "broken");
    EXPECT_EQ(recorder.calls, (Calls{"A before 1", "A after 1"}));
}

TEST_F(ConstructHookTest, TheChainThatRunsIsTheOneAfterTheHooks)
{
    Eval("::ka::class create C {constructor {} {lappend ::log old}}");
    SetHook("::C", &first);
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
    SetHook("::C", &first);
    recorder.action = [](Tcl_Interp *interp, Object *oPtr, int phase) {
	if (phase == VESK_CONSTRUCT_AFTER) {
	    /* The record is still readable; the object is gone. */
	    EXPECT_TRUE(VESK_FN(Tcl_ObjectDeleted)(oPtr));
	    return TCL_OK;
	}
	return Tcl_Eval(interp, "o destroy");
    };
    recorder.calls.clear();
    EXPECT_EQ(EvalError("C create o"),
	    "object \"::o\" was destroyed by its constructor");
    EXPECT_EQ(Eval("set ::log"), "");
    EXPECT_EQ(recorder.calls, (Calls{"A before 1", "A after 1"}));
}

TEST_F(ConstructHookTest, TheStateIsSavedOnlyAroundConstructors)
{
    /*
     * With a constructor, whatever the hooks leave in the result is undone
     * with the constructor's; without one, a hook leaves the result as it
     * found it itself, and a native creator sees what it left.
     */

    Eval("::ka::class create C {constructor {} {set x 1}}; ::ka::class create D");
    SetHook("::C", &first);
    SetHook("::D", &first);
    recorder.action = [](Tcl_Interp *interp, Object *, int) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj("hook result", -1));
	return TCL_OK;
    };
    const char *const classes[] = {"::C", "::D"};
    const char *const results[] = {"before", "hook result"};
    for (int i = 0; i < 2; i++) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj("before", -1));
	ASSERT_NE(VESK_FN(Tcl_NewObjectInstance)(interp,
		ObjectNamed(classes[i])->asClass, NULL, NULL, 0, NULL, 0),
		nullptr);
	EXPECT_STREQ(Tcl_GetStringResult(interp), results[i]) << classes[i];
    }
}

}
