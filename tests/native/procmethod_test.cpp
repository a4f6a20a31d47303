/*
 * procmethod_test.cpp --
 *
 *	The native side of procedural methods: the hooks of the ProcMethod
 *	record (before and after the body, error line, frame information,
 *	hook data deletion and cloning), the declarer-namespace flag, the
 *	frame kinds, and where a call keeps its records.
 */

#include "fixture.h"
#include <vector>

namespace {

/*
 * The hookData of the methods made here: what the hooks do and saw.
 */

struct HookLog {
    int finished = 0;		/* What beforeBody stores in the flag. */
    int beforeCode = TCL_OK;	/* What beforeBody returns. */
    int afterCode = -1;		/* What afterBody returns; -1: the body's. */
    std::vector<int> frameKinds;
    std::vector<bool> frameHasContext;
    // Used as a stack: BeforeBody pushes one entry per call and the matching exit pops it, so it
    // must be empty once the outermost call has returned.
    std::vector<Command *> cmdBefore;	/* Per depth: the surrogate command
					 * of the frame's procedure. */
    std::vector<bool> sharedUntouched;	/* Per call: the method's own
					 * procedure names no command. */
    std::vector<bool> onEvalStack;	/* Per call: frame, procedure copy
					 * and surrogate on Tcl's stack. */
    std::vector<int> bodyCodes;
    std::vector<Tcl_Namespace *> afterNamespaces;
    // A copy of deletions taken while AfterBody runs, which shows whether the hook data was still
    // in use or already deleted at that moment.
    std::vector<int> deletionsSeenAfter;
    // The method's shared procedure, filled in by Define. The pointer is borrowed, so it is good
    // only while the method's record exists.
    Proc *procPtr = nullptr;
    int deletions = 0;
    HookLog *cloneOf = nullptr;
    std::string nextResult;	/* Result after "next" from beforeBody. */
    bool callNext = false;
};

/*
 * Whether an address lies in one of the segments of Tcl's evaluation stack.
 */

bool
OnEvalStack(Tcl_Interp *interp, const void *address)
{
    ExecEnv *envPtr = ((Interp *) interp)->execEnvPtr;
    const char *p = (const char *) address;

    // The evaluation stack is a chain of segments. A nested call may have started a new one, so
    // the older segments are searched through prevPtr as well.
    for (ExecStack *esPtr = envPtr->execStackPtr; esPtr != nullptr;
	    esPtr = esPtr->prevPtr) {
	// endPtr is the last usable word and not one past it, hence the + 1.
	if (p >= (const char *) esPtr->stackWords
		&& p < (const char *) (esPtr->endPtr + 1)) {
	    return true;
	}
    }
    return false;
}

// Runs with the method's frame already pushed but before the body. It records what the frame looks
// like, optionally calls "next", and then reports the outcome that the log prescribes.
int
BeforeBody(ClientData hookData, Tcl_Interp *interp, ObjectContext *context,
	Tcl_CallFrame *framePtr, int *finishedPtr)
{
    HookLog *log = (HookLog *) hookData;
    CallFrame *frame = (CallFrame *) framePtr;
    Command *cmdPtr = frame->procPtr->cmdPtr;

    log->frameKinds.push_back(frame->isProcCallFrame);
    log->frameHasContext.push_back(frame->clientData == context
	    && ((Interp *) interp)->varFramePtr == frame);
    // The frame must carry a per-call copy of the procedure, different from the shared one, and
    // the frame, the copy and its surrogate command must all lie on the evaluation stack.
    log->onEvalStack.push_back(OnEvalStack(interp, frame)
	    && frame->procPtr != log->procPtr
	    && OnEvalStack(interp, frame->procPtr)
	    && OnEvalStack(interp, cmdPtr));
    log->cmdBefore.push_back(cmdPtr);
    if (log->callNext) {
	Tcl_CmdInfo info;
	Tcl_Obj *word = Tcl_NewStringObj("next", -1);

	Tcl_IncrRefCount(word);
	Tcl_GetCommandInfo(interp, "::ka::Helpers::next", &info);
	// A marker value: if "next" reset or replaced the result, nextResult would no longer end in
	// "untouched".
	Tcl_SetObjResult(interp, Tcl_NewStringObj("untouched", -1));
	// The command procedure is called directly because evaluating a script would reset the
	// interpreter's result and wipe out the marker.
	int code = info.objProc(info.objClientData, interp, 1, &word);
	log->nextResult = std::to_string(code) + " "
		+ Tcl_GetStringResult(interp);
	Tcl_DecrRefCount(word);
    }
    *finishedPtr = log->finished;
    // AfterBody does not run for a refused or finished call, so the entry pushed above has to be
    // popped here to keep the stack balanced.
    if (log->beforeCode != TCL_OK || log->finished) {
	log->cmdBefore.pop_back();
    }
    if (log->beforeCode != TCL_OK) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj("hook refused", -1));
    }
    return log->beforeCode;
}

int
AfterBody(ClientData hookData, Tcl_Interp *, ObjectContext *,
	Tcl_Namespace *nsPtr, int result)
{
    HookLog *log = (HookLog *) hookData;

    // Read while outer calls may still be active: the surrogate belongs to the per-call copy, so
    // the shared procedure's cmdPtr must stay null even then.
    log->sharedUntouched.push_back(log->procPtr != nullptr
	    && log->procPtr->cmdPtr == nullptr);
    log->cmdBefore.pop_back();
    log->bodyCodes.push_back(result);
    log->afterNamespaces.push_back(nsPtr);
    log->deletionsSeenAfter.push_back(log->deletions);
    // A code of zero or more replaces the body's. With afterCode TCL_OK, a body that failed with
    // "failed" ends as a success whose result is still "failed".
    return (log->afterCode < 0) ? result : log->afterCode;
}

void
DeleteHookData(ClientData hookData)
{
    ((HookLog *) hookData)->deletions++;
}

// The clone hook receives only the source's hook data, so the test names the destination here
// before it calls cloneProc.
HookLog *cloneTarget = nullptr;

ClientData
CloneHookData(ClientData hookData)
{
    cloneTarget->cloneOf = (HookLog *) hookData;
    return cloneTarget;
}

void
CustomErrorLine(Tcl_Interp *interp, Tcl_Obj *)
{
    Tcl_AppendObjToErrorInfo(interp, Tcl_NewStringObj("\n    (custom)", -1));
}

Tcl_Obj *
CustomFrameInfo(ClientData clientData)
{
    return Tcl_ObjPrintf("pm=%s", clientData != nullptr ? "set" : "null");
}

class ProcMethodTest : public VeskTest {
protected:
    /*
     * Each log outlives the interpreter, whose teardown deletes the
     * methods and so calls DeleteHookData.
     */

    std::vector<HookLog *> logs;

    void TearDown() override {
	// This has to come before the loop: with the logs freed first, DeleteHookData would increment
	// a counter in released memory.
	VeskTest::TearDown();
	interp = nullptr;
	for (HookLog *log : logs) {
	    delete log;
	}
    }

    // Each log is allocated on its own, so the pointers given to methods stay valid when the
    // vector grows. The fixture owns them and frees them in TearDown.
    HookLog *NewLog() {
	logs.push_back(new HookLog);
	return logs.back();
    }

    // The value comes back with one reference, which the caller must drop.
    Tcl_Obj *Held(const char *string) {
	Tcl_Obj *objPtr = Tcl_NewStringObj(string, -1);

	Tcl_IncrRefCount(objPtr);
	return objPtr;
    }

    /*
     * A class method (nameless with argument list: constructor; nameless
     * without: destructor) on the class cls with the log's hooks attached.
     */

    Method *Define(const char *cls, const char *name, const char *args,
	    const char *body, HookLog *log, int flags = 1) {
	Class *clsPtr = ObjectNamed(cls)->asClass;
	Tcl_Obj *nameObj = (name != nullptr) ? Held(name) : nullptr;
	Tcl_Obj *argsObj = (args != nullptr) ? Held(args) : nullptr;
	Tcl_Obj *bodyObj = Held(body);
	ProcMethod *pmPtr = nullptr;
	Method *mPtr = VESK_FN(VeskNewProcClassMethod)(interp, clsPtr, flags,
		nameObj, argsObj, bodyObj, &pmPtr);

	// The references taken by Held were only for the duration of the call. They are dropped
	// whether or not the method was made, and absent name or argument values are skipped.
	for (Tcl_Obj *objPtr : {nameObj, argsObj, bodyObj}) {
	    if (objPtr != nullptr) {
		Tcl_DecrRefCount(objPtr);
	    }
	}
	EXPECT_NE(mPtr, nullptr) << Tcl_GetStringResult(interp);
	if (mPtr == nullptr) {
	    return nullptr;
	}
	// pmPtr is set only when creation succeeded, so the hooks are attached after the null check.
	// No clone hook is set here.
	pmPtr->hookData = log;
	pmPtr->beforeBodyProc = BeforeBody;
	pmPtr->afterBodyProc = AfterBody;
	pmPtr->hookDataDeleteProc = DeleteHookData;
	log->procPtr = pmPtr->procPtr;
	return mPtr;
    }
};

TEST_F(ProcMethodTest, BeforeAndAfterHooksDecideTheOutcome)
{
    // The first three fields steer the hooks and the rest is what must follow. A bodyCode of -1 is
    // a filler for the rows where AfterBody does not run.
    struct Case {
	int finished, beforeCode, afterCode;
	const char *body;
	int bodyCode, code;
	const char *result;
	bool bodyRan, afterRan;
    } cases[] = {
	{0, TCL_OK, -1, "set ::ran 1; return ok",
		TCL_OK, TCL_OK, "ok", true, true},
	{1, TCL_OK, -1, "set ::ran 1; return ok",
		-1, TCL_OK, "", false, false},
	{0, TCL_ERROR, -1, "set ::ran 1; return ok",
		-1, TCL_ERROR, "hook refused", false, false},
	{0, TCL_OK, TCL_OK, "set ::ran 1; error failed",
		TCL_ERROR, TCL_OK, "failed", true, true},
	{0, TCL_OK, -1, "set ::ran 1; error failed",
		TCL_ERROR, TCL_ERROR, "failed", true, true},
    };

    Eval("::ka::class create ::C; ::C create ::obj");
    Object *oPtr = ObjectNamed("::obj");
    for (const Case &c : cases) {
	HookLog *log = NewLog();

	log->finished = c.finished;
	log->beforeCode = c.beforeCode;
	log->afterCode = c.afterCode;
	// Every round redefines the same method with a fresh log, so the counts checked below start
	// from zero.
	ASSERT_NE(Define("::C", "m", "", c.body, log), nullptr);
	Eval("unset -nocomplain ::ran");
	Tcl_ResetResult(interp);

	int code = Tcl_Eval(interp, "::obj m");

	EXPECT_EQ(code, c.code) << c.body;
	EXPECT_STREQ(Tcl_GetStringResult(interp), c.result) << c.body;
	EXPECT_EQ(Eval("info exists ::ran") == "1", c.bodyRan) << c.body;
	ASSERT_EQ(log->frameKinds.size(), 1u);
	EXPECT_EQ(log->frameKinds[0], FRAME_IS_METHOD | FRAME_IS_PROC);
	EXPECT_TRUE(log->frameHasContext[0]);
	EXPECT_EQ(log->bodyCodes.size(), c.afterRan ? 1u : 0u);
	if (c.afterRan) {
	    EXPECT_EQ(log->bodyCodes[0], c.bodyCode);
	    // Without PM_DECLARER_NAMESPACE the body runs in the namespace of the object, not in that
	    // of the class.
	    EXPECT_EQ(log->afterNamespaces[0], oPtr->namespacePtr);
	}
	EXPECT_EQ(log->procPtr->cmdPtr, nullptr);
    }
}

TEST_F(ProcMethodTest, ConstructorAndDestructorFrameKinds)
{
    HookLog *ctorLog = NewLog();
    HookLog *dtorLog = NewLog();

    Eval("::ka::class create ::C");
    Class *clsPtr = ObjectNamed("::C")->asClass;

    // The argument list has one parameter, a, with default 1. The 7 passed to "new" overrides it,
    // so ::a becomes 7.
    clsPtr->constructor = Define("::C", nullptr, "{a 1}", "set ::a $a",
	    ctorLog);
    clsPtr->destructor = Define("::C", nullptr, nullptr, "set ::d 1",
	    dtorLog);
    Eval("[::C new 7] destroy");

    EXPECT_EQ(Eval("list $::a $::d"), "7 1");
    ASSERT_EQ(ctorLog->frameKinds.size(), 1u);
    ASSERT_EQ(dtorLog->frameKinds.size(), 1u);
    EXPECT_EQ(ctorLog->frameKinds[0],
	    FRAME_IS_METHOD | FRAME_IS_PROC | FRAME_IS_CONSTRUCTOR);
    EXPECT_EQ(dtorLog->frameKinds[0],
	    FRAME_IS_METHOD | FRAME_IS_PROC | FRAME_IS_DESTRUCTOR);
}

TEST_F(ProcMethodTest, RedefinitionMidBodyDefersHookDataDeletion)
{
    HookLog *log = NewLog();

    Eval("::ka::class create ::C; ::C create ::obj");
    // The body replaces its own method while it is running, then returns "first" from the old
    // definition.
    ASSERT_NE(Define("::C", "m", "", "::ka::define ::C method m {} "
	    "{return second}; return first", log), nullptr);

    EXPECT_EQ(Eval("::obj m"), "first");
    ASSERT_EQ(log->deletionsSeenAfter.size(), 1u);
    // Still 0 in AfterBody and 1 once the call has returned: the running call keeps the hook data
    // alive until its last hook is done.
    EXPECT_EQ(log->deletionsSeenAfter[0], 0);
    EXPECT_EQ(log->deletions, 1);
    EXPECT_EQ(Eval("::obj m"), "second");
    // The script's redefinition has none of these hooks, so the second call adds nothing to the
    // log.
    EXPECT_EQ(log->bodyCodes.size(), 1u);
}

TEST_F(ProcMethodTest, CloneSharesTheProcedureAndClonesHookData)
{
    HookLog *log = NewLog();
    HookLog *copyLog = NewLog();

    Eval("::ka::class create ::C");
    Method *mPtr = Define("::C", "m", "", "return 1", log);
    ASSERT_NE(mPtr, nullptr);
    ProcMethod *pmPtr = (ProcMethod *) mPtr->clientData;
    // The baseline: a clone must add exactly one reference to the shared procedure, and deleting
    // the clone must give it back.
    int refCount = pmPtr->procPtr->refCount;
    ClientData copyData = nullptr;

    /*
     * Without a clone procedure the copy shares the hook data; with one it
     * gets the procedure's result.
     */

    for (bool withCloneProc : {false, true}) {
	pmPtr->hookDataCloneProc = withCloneProc ? CloneHookData : nullptr;
	cloneTarget = copyLog;
	ASSERT_EQ(mPtr->type->cloneProc(pmPtr, &copyData), TCL_OK);

	ProcMethod *copyPtr = (ProcMethod *) copyData;

	EXPECT_EQ(copyPtr->procPtr, pmPtr->procPtr);
	EXPECT_EQ(pmPtr->procPtr->refCount, refCount + 1);
	EXPECT_EQ(copyPtr->hookData, withCloneProc ? (ClientData) copyLog
		: (ClientData) log);
	EXPECT_EQ(copyLog->cloneOf, withCloneProc ? log : nullptr);
	mPtr->type->deleteProc(copyPtr);
	EXPECT_EQ(pmPtr->procPtr->refCount, refCount);
	// Deleting the clone runs the delete hook on the clone's own hook data, which is log when
	// shared and copyLog when cloned.
	EXPECT_EQ((withCloneProc ? copyLog : log)->deletions, 1);
	copyLog->cloneOf = nullptr;
	log->deletions = copyLog->deletions = 0;
    }
}

TEST_F(ProcMethodTest, ErrorLineAndFrameInfoHooks)
{
    HookLog *log = NewLog();

    Eval("::ka::class create ::C; ::C create ::obj");
    Method *mPtr = Define("::C", "m", "how", "if {$how} {error boom}; "
	    "dict get [info frame 0] class", log);
    ASSERT_NE(mPtr, nullptr);
    ProcMethod *pmPtr = (ProcMethod *) mPtr->clientData;

    pmPtr->errorLineProc = CustomErrorLine;
    pmPtr->frameInfoProc = CustomFrameInfo;

    EXPECT_EQ(Eval("::obj m 0"), "pm=set");
    // The first number says that the custom line follows the message in the error information, the
    // second (-1) that the usual line naming the method is absent.
    EXPECT_EQ(Eval("catch {::obj m 1} msg opts; set lines [split "
	    "[dict get $opts -errorinfo] \\n]; list [expr {[lsearch $lines "
	    "{    (custom)}] > 0}] [lsearch $lines {*method \"m\"*}]"), "1 -1");
}

TEST_F(ProcMethodTest, DeclarerNamespaceFlag)
{
    Eval("::ka::class create ::C; ::C create ::obj");
    for (int flags : {1, 1 | PM_DECLARER_NAMESPACE}) {
	HookLog *log = NewLog();

	ASSERT_NE(Define("::C", "m", "", "namespace current", log, flags),
		nullptr);

	// With the flag the body sees the namespace of the declaring class ::C, otherwise that of the
	// object ::obj.
	Object *expected = ObjectNamed((flags & PM_DECLARER_NAMESPACE)
		? "::C" : "::obj");

	EXPECT_EQ(Eval("::obj m"), expected->namespacePtr->fullName);
    }
}

TEST_F(ProcMethodTest, NestedCallsKeepRecordsOnTheEvaluationStack)
{
    HookLog *log = NewLog();

    Eval("::ka::class create ::C; ::C create ::a; ::C create ::b");
    ASSERT_NE(Define("::C", "m", "n", "if {$n > 0} {::b m [incr n -1]}; "
	    "info level", log), nullptr);

    // Gives four nested calls: ::a with n = 3, then ::b with 2, 1 and 0.
    Eval("::a m 3");
    ASSERT_EQ(log->cmdBefore.size(), 0u);
    ASSERT_EQ(log->sharedUntouched.size(), 4u);
    // The two vectors fill in opposite orders, onEvalStack from the outermost call inwards and
    // sharedUntouched from the innermost outwards, so one index does not mean the same call in
    // both.
    for (size_t i = 0; i < 4; i++) {
	EXPECT_TRUE(log->sharedUntouched[i]) << i;
	EXPECT_TRUE(log->onEvalStack[i]) << i;
    }
    EXPECT_EQ(log->procPtr->cmdPtr, nullptr);
}

TEST_F(ProcMethodTest, NextAtTheEndLeavesTheResultUntouched)
{
    HookLog *log = NewLog();

    log->callNext = true;
    Eval("::ka::class create ::C; ::C create ::obj");
    ASSERT_NE(Define("::C", "m", "", "return body", log), nullptr);
    EXPECT_EQ(Eval("::obj m"), "body");
    // The method is the last in its chain, so "next" has nothing to run: it returns TCL_OK (0) and
    // leaves the marker in place.
    EXPECT_EQ(log->nextResult, "0 untouched");
}

} // namespace
