/*
 * nrtype_test.cpp --
 *
 *	A client's method type on the non-recursive engine, built as an
 *	extension would build it (USE_VESK_STUBS, the extension table): its
 *	NR call procedure named for the interpreter, so that what its methods
 *	evaluate may yield; the nested run for native callers, through
 *	Tcl_ObjectContextInvokeNext and through the type's callProc; the
 *	registration per interpreter, replaced and taken back.
 */

#define USE_VESK_STUBS
#include "fixture.h"
#include <string>

namespace {

/*
 * "run": evaluates its arguments as a command, non-recursively, and
 * answers "ran: result". Which of its two ways ran is counted.
 */

int nrCalls, callProcCalls;

int
FinishRun(ClientData data[], Tcl_Interp *interp, int result)
{
    if (result == TCL_OK) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: %s",
		(const char *) data[0], Tcl_GetStringResult(interp)));
    }
    return result;
}

int
NRRunCall(ClientData clientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    int skip = Tcl_ObjectContextSkippedArgs(context);

    nrCalls++;
    if (objc <= skip) {
	Tcl_WrongNumArgs(interp, skip, objv, "command ?arg ...?");
	return TCL_ERROR;
    }
    Tcl_NRAddCallback(interp, FinishRun, clientData, NULL, NULL, NULL);
    return Tcl_NREvalObjv(interp, objc - skip, objv + skip, 0);
}

/*
 * The other NR procedure, to see a registration replaced.
 */

int
NRRunOtherCall(ClientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    return NRRunCall((ClientData) "other", interp, context, objc, objv);
}

int
RunCall(ClientData clientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    callProcCalls++;
    return VeskCallToCompletion(NRRunCall, clientData, interp, context, objc,
	    objv);
}

const MethodType runType = {1, "run", RunCall, NULL, NULL};

/*
 * "outer", an ordinary native type: a native caller of "run" below it in
 * the chain, through Tcl_ObjectContextInvokeNext, or through run's callProc
 * with its own context when its client data is that of a "run" method.
 */

int
OuterCall(ClientData clientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    if (clientData != NULL) {
	return runType.callProc(clientData, interp, context, objc, objv);
    }
    return Tcl_ObjectContextInvokeNext(interp, context, objc, objv,
	    Tcl_ObjectContextSkippedArgs(context));
}

const MethodType outerType = {1, "outer", OuterCall, NULL, NULL};

class NRTypeTest : public VeskTest {
protected:
    Class *base = nullptr, *viaNext = nullptr, *viaCallProc = nullptr;

    void SetUp() override {
	VeskTest::SetUp();
	ASSERT_NE((Tcl_InitStubs)(interp, "8.6", 0), nullptr);
	ASSERT_STREQ(Vesk_InitExtStubs(interp, "0.1", 0), "0.1");
	nrCalls = callProcCalls = 0;

	/* ::b runs "run"; ::n and ::p reach it from an "outer" method. */
	Eval("::ka::class create Base; ::ka::class create ViaNext {"
		"superclass Base}; ::ka::class create ViaCallProc");
	base = ClassNamed("::Base");
	viaNext = ClassNamed("::ViaNext");
	viaCallProc = ClassNamed("::ViaCallProc");
	AddMethod(base, "run", &runType, (ClientData) "ran");
	AddMethod(viaNext, "run", &outerType, NULL);
	AddMethod(viaCallProc, "run", &outerType, (ClientData) "ran");
	Eval("Base create b; ViaNext create n; ViaCallProc create p");
	VeskSetMethodTypeNRProc(interp, &runType, NRRunCall);
    }

    Class *ClassNamed(const char *name) {
	return Tcl_GetObjectAsClass(ObjectNamed(name));
    }

    void AddMethod(Class *clsPtr, const char *name, const MethodType *typePtr,
	    ClientData clientData) {
	Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);

	Tcl_IncrRefCount(nameObj);
	ASSERT_NE(Tcl_NewClassMethod(interp, clsPtr, nameObj, 1, typePtr,
		clientData), nullptr);
	Tcl_DecrRefCount(nameObj);
    }
};

}

TEST_F(NRTypeTest, ACallFromAScriptRunsOnTheEngineAndMayYield)
{
    EXPECT_EQ(Eval("b run list a b"), "ran: a b");
    EXPECT_EQ(Eval("coroutine co ::b run yield waiting"), "waiting");
    EXPECT_EQ(Eval("co resumed"), "ran: resumed");
    EXPECT_EQ(Eval("info commands co"), "");

    /* A method of the type that calls itself deeply uses no C stack. */
    Eval("proc down {n} {if {$n == 0} {return 0};"
	    " expr {1 + [lindex [b run down [expr {$n - 1}]] 1]}}");
    Eval("interp recursionlimit {} 1000000");
    EXPECT_EQ(Eval("down 50000"), "50000");
    EXPECT_EQ(nrCalls, 50002);
    EXPECT_EQ(callProcCalls, 0);
}

TEST_F(NRTypeTest, NativeCallersRunItToCompletion)
{
    /* Through the rest of the chain and through the callProc alike. */
    for (const char *obj : {"n", "p"}) {
	SCOPED_TRACE(obj);
	nrCalls = callProcCalls = 0;
	EXPECT_EQ(Eval(std::string(obj) + " run list a"), "ran: a");
	EXPECT_EQ(nrCalls, 1);
	EXPECT_EQ(callProcCalls, obj == std::string("p") ? 1 : 0);

	/* A native caller's C frame is in between: no yield through it. */
	EXPECT_EQ(EvalError(std::string("coroutine co ::") + obj
		+ " run yield x"), "cannot yield: C stack busy");
	EXPECT_EQ(Eval("info commands co"), "");
	EXPECT_EQ(Eval(std::string(obj) + " run set x ok"), "ran: ok");
    }
}

TEST_F(NRTypeTest, TheRegistrationIsPerInterpreterReplacedAndTakenBack)
{
    VeskSetMethodTypeNRProc(interp, &runType, NRRunOtherCall);
    EXPECT_EQ(Eval("b run list a"), "other: a");

    /* Without a registration, the callProc runs: recursively. */
    VeskSetMethodTypeNRProc(interp, &runType, NULL);
    nrCalls = callProcCalls = 0;
    EXPECT_EQ(Eval("b run list a"), "ran: a");
    EXPECT_EQ(callProcCalls, 1);
    EXPECT_EQ(EvalError("coroutine co ::b run yield x"),
	    "cannot yield: C stack busy");
    VeskSetMethodTypeNRProc(interp, &runType, NULL);

    /* Another interpreter has its own: none until its client names one. */
    Tcl_Interp *other = NewVeskInterp();
    ASSERT_NE(other, nullptr);
    Tcl_Interp *mine = interp;
    interp = other;
    Eval("::ka::class create Base; Base create b");
    AddMethod(ClassNamed("::Base"), "run", &runType, (ClientData) "ran");
    EXPECT_EQ(EvalError("coroutine co ::b run yield x"),
	    "cannot yield: C stack busy");
    VeskSetMethodTypeNRProc(other, &runType, NRRunCall);
    EXPECT_EQ(Eval("coroutine co ::b run yield x"), "x");
    interp = mine;
    EXPECT_EQ(EvalError("coroutine co ::b run yield x"),
	    "cannot yield: C stack busy");

    /* Deleted with a call suspended in it. */
    Tcl_DeleteInterp(other);
}
