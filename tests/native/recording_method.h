/*
 * recording_method.h --
 *
 *	A native method type for the method and dispatch tests. The client data
 *	of each method is a RecordingMethod: its call appends what the running
 *	context reports to the fixture's log and then runs the method's body
 *	(by default it sets the method's label as the result); its delete
 *	procedure counts deletions. The fixture keeps the client data alive
 *	until after the interpreter, whose teardown deletes the methods, is
 *	gone. Everything is in the namespace "recording", apart from the
 *	other test files' helpers.
 */

#ifndef VESK_TEST_RECORDING_METHOD_H
#define VESK_TEST_RECORDING_METHOD_H

#include "fixture.h"
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace recording {

/*
 * What one run of an entry saw.
 */

struct CallRecord {
    std::string label;
    ObjectContext *context;
    int index;			/* The chain's position, read directly. */
    int skip;			/* Tcl_ObjectContextSkippedArgs */
    int isFiltering;		/* Tcl_ObjectContextIsFiltering */
    Method *method;		/* Tcl_ObjectContextMethod */
    Object *object;		/* Tcl_ObjectContextObject */
    bool inFilter;		/* OBJ_IN_FILTER on the object. */
    int chainFlags;		/* The chain's flags, read directly. */
    int objc;
};

typedef std::function<int(Tcl_Interp *, ObjectContext *, int,
	Tcl_Obj *const *)> MethodBody;

struct RecordingMethod {
    std::string label;
    std::vector<CallRecord> *log;
    MethodBody body;
    int deletions = 0;
};

/*
 * The exported context queries, resolved once: the library stays mapped for
 * the life of the test program.
 */

struct ContextQueries {
    decltype(Tcl_ObjectContextSkippedArgs) *skippedArgs;
    decltype(Tcl_ObjectContextIsFiltering) *isFiltering;
    decltype(Tcl_ObjectContextMethod) *method;
    decltype(Tcl_ObjectContextObject) *object;
    decltype(Tcl_ObjectContextInvokeNext) *invokeNext;
};

inline const ContextQueries &
Queries()
{
    static const ContextQueries queries = {
	VESK_FN(Tcl_ObjectContextSkippedArgs),
	VESK_FN(Tcl_ObjectContextIsFiltering),
	VESK_FN(Tcl_ObjectContextMethod),
	VESK_FN(Tcl_ObjectContextObject),
	VESK_FN(Tcl_ObjectContextInvokeNext),
    };
    return queries;
}

inline int
RecordingCall(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    RecordingMethod *rmPtr = (RecordingMethod *) clientData;
    const ContextQueries &q = Queries();
    Object *oPtr = q.object(context);

    rmPtr->log->push_back({rmPtr->label, context, context->index,
	    q.skippedArgs(context), q.isFiltering(context), q.method(context),
	    oPtr, (oPtr->flags & OBJ_IN_FILTER) != 0, context->flags, objc});
    if (rmPtr->body) {
	return rmPtr->body(interp, context, objc, objv);
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(rmPtr->label.c_str(), -1));
    return TCL_OK;
}

inline void
RecordingDelete(ClientData clientData)
{
    ((RecordingMethod *) clientData)->deletions++;
}

inline const MethodType recordingMethodType = {
    1, "recording", RecordingCall, RecordingDelete, NULL
};

/*
 * A second type with the same operations, for type-identity checks.
 */

inline const MethodType otherMethodType = {
    1, "other", RecordingCall, RecordingDelete, NULL
};

/*
 * The fixture of the tests that define recording methods, with the object
 * of the root class, on which they define per-object methods.
 */

class RecordingTest : public VeskTest {
protected:
    std::deque<RecordingMethod> data;	/* Stable addresses. */
    std::vector<CallRecord> log;
    Object *classObj = nullptr;

    void
    SetUp() override
    {
	VeskTest::SetUp();
	classObj = ObjectNamed("::ka::class");
	ASSERT_NE(classObj, nullptr);
    }

    RecordingMethod *
    NewData(const std::string &label, MethodBody body = {})
    {
	data.push_back({label, &log, std::move(body)});
	return &data.back();
    }

    /*
     * Defines a recording method; the name value is created for the call
     * and dropped after it, so the record's own reference keeps it alive.
     */

    Method *
    DefineOn(Object *oPtr, const char *name, const std::string &label,
	    int isPublic = 1, MethodBody body = {})
    {
	Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
	Tcl_IncrRefCount(nameObj);
	Method *mPtr = VESK_FN(Tcl_NewMethod)(interp, oPtr, nameObj, isPublic,
		&recordingMethodType, NewData(label, std::move(body)));
	Tcl_DecrRefCount(nameObj);
	return mPtr;
    }

    Method *
    DefineOn(Class *clsPtr, const char *name, const std::string &label,
	    int isPublic = 1, MethodBody body = {})
    {
	Tcl_Obj *nameObj = Tcl_NewStringObj(name, -1);
	Tcl_IncrRefCount(nameObj);
	Method *mPtr = VESK_FN(Tcl_NewClassMethod)(interp, clsPtr, nameObj,
		isPublic, &recordingMethodType,
		NewData(label, std::move(body)));
	Tcl_DecrRefCount(nameObj);
	return mPtr;
    }

    /*
     * The labels of the log as "label@index", space separated.
     */

    std::string
    Trace() const
    {
	std::string trace;
	for (const CallRecord &record : log) {
	    if (!trace.empty()) {
		trace += ' ';
	    }
	    trace += record.label + "@" + std::to_string(record.index);
	}
	return trace;
    }
};

}  // namespace recording

#endif
