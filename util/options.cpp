/*
 * options.cpp --
 *
 *	The methods configure and cget that classes with declared options
 *	get, and the construction hook that gives every new object of a way
 *	with options its defaults before its constructor runs and, when no
 *	class on its way has a constructor, takes the creation words as
 *	option-value pairs. Options come from the option table of the
 *	object's way (optiontable.cpp). A property's value is the object's
 *	namespace variable of the property's name; read-only properties may
 *	be set only while the object is being made. A delegated option is
 *	read and set through its component's cget and configure.
 */

#include "utilInt.h"
#include <algorithm>
#include <cassert>
#include <string.h>

/*
 * The objects whose construction is under way on this thread, innermost
 * last: their read-only properties may still be configured. An object
 * joins in the hook's first phase and leaves in its second, which follows
 * every first phase that accepted the object, also of a failed creation.
 */

static thread_local std::vector<Object *> constructing;

static bool
IsConstructing(Object *oPtr)
{
    return std::find(constructing.begin(), constructing.end(), oPtr)
	    != constructing.end();
}

/*
 * Sets the result to an option error with its code "VESK OPTION kind
 * option".
 */

static int
OptionError(Tcl_Interp *interp, Tcl_Obj *messageObj, const char *kind,
	Tcl_Obj *optionObj)
{
    Tcl_ResetResult(interp);
    Tcl_SetObjResult(interp, messageObj);
    Tcl_SetErrorCode(interp, "VESK", "OPTION", kind,
	    Tcl_GetString(optionObj), NULL);
    return TCL_ERROR;
}

/*
 * Finds the option record of an option word: a named option, else the
 * first "*" delegation that does not leave the word out; or fails with
 * the message that lists the named options.
 */

static Property *
FindOption(Tcl_Interp *interp, const OptionTable *tablePtr,
	Tcl_Obj *optionObj)
{
    int length;
    const char *option = Tcl_GetStringFromObj(optionObj, &length);

    for (const PropertyRef &prop : tablePtr->options) {
	int candidateLength;
	const char *candidate = Tcl_GetStringFromObj(prop->option.get(),
		&candidateLength);

	if (candidateLength == length && memcmp(candidate, option, length) == 0
		&& !prop->IsWildcard()) {
	    return prop.get();
	}
    }
    if (tablePtr->hasWildcard && option[0] == '-') {
	for (const PropertyRef &prop : tablePtr->options) {
	    if (prop->IsWildcard() && !InList(prop->except.get(), option)) {
		return prop.get();
	    }
	}
    }

    Tcl_Obj *messageObj = Tcl_ObjPrintf("unknown option \"%s\"", option);
    std::vector<Tcl_Obj *> named;

    for (const PropertyRef &prop : tablePtr->options) {
	if (!prop->IsWildcard()) {
	    named.push_back(prop->option.get());
	}
    }
    for (size_t i = 0; i < named.size(); i++) {
	Tcl_AppendStringsToObj(messageObj, i == 0 ? ": must be "
		: i + 1 == named.size() ? " or " : ", ",
		Tcl_GetString(named[i]), NULL);
    }
    OptionError(interp, messageObj, "UNKNOWN", optionObj);
    return NULL;
}

/*
 * A property's value: its variable's, else its default, else the empty
 * string (a property of a mixin added after the object was made has no
 * variable yet).
 */

static Tcl_Obj *
PropertyValue(Tcl_Interp *interp, Object *oPtr, const Property *propPtr)
{
    Tcl_Obj *valueObj = GetObjectVar(interp, oPtr, propPtr->name.get());

    if (valueObj != NULL) {
	return valueObj;
    }
    return propPtr->defaultValue ? propPtr->defaultValue.get() : Tcl_NewObj();
}

/*
 * The option word a delegated option has at its component.
 */

static Tcl_Obj *
ComponentOption(const Property *propPtr, Tcl_Obj *optionObj)
{
    return propPtr->IsWildcard() ? optionObj : propPtr->target.get();
}

/*
 * Calls the component of a delegated option: {*}$component verb option
 * ?value?. The result is the component's.
 */

static int
CallComponent(Tcl_Interp *interp, Object *oPtr, const Property *propPtr,
	const char *verb, Tcl_Obj *optionObj, Tcl_Obj *valueObj = NULL)
{
    ObjRef commandObj(ComponentCommand(interp, oPtr,
	    propPtr->component.get()));

    if (!commandObj) {
	return TCL_ERROR;
    }

    Tcl_Obj *verbObj = Tcl_NewStringObj(verb, -1);
    Tcl_Obj *targetObj = ComponentOption(propPtr, optionObj);

    return valueObj ? EvalWords(interp, {commandObj.get(), verbObj,
	    targetObj, valueObj})
	    : EvalWords(interp, {commandObj.get(), verbObj, targetObj});
}

/*
 * The value of an option in the result.
 */

static int
GetOption(Tcl_Interp *interp, Object *oPtr, Property *propPtr,
	Tcl_Obj *optionObj)
{
    if (!propPtr->IsDelegated()) {
	Tcl_SetObjResult(interp, PropertyValue(interp, oPtr, propPtr));
	return TCL_OK;
    }
    PropertyRef held(propPtr);
    return CallComponent(interp, oPtr, held.get(), "cget", optionObj);
}

/*
 * Runs a property's validator on a value in the object's namespace (so that
 * "my" reaches the object): {*}validator value must return a true boolean.
 * The frame is the one "namespace inscope" would push when called at the
 * global level, built here without a script to parse: a namespace (not a
 * procedure) frame on the object's namespace whose variable frame below is
 * the global one, and which records the words "::namespace inscope ns
 * validator value" for "info level". The prefix's words are its list's
 * elements, whatever characters they hold. The validator and each word are
 * held while it runs: it may redeclare its property, or reuse the prefix
 * as a value of another type, which frees the list's element array.
 */

static int
RunValidator(Tcl_Interp *interp, Tcl_Namespace *nsPtr, Tcl_Obj *nsName,
	Tcl_Obj *validatorObj, Tcl_Obj *valueObj)
{
    static_assert(sizeof(Tcl_CallFrame) >= sizeof(CallFrame),
	    "a call frame fits the public frame record");
    Interp *iPtr = (Interp *) interp;
    Tcl_Obj **prefix;
    int numWords;

    ObjRef validatorHeld(validatorObj);
    int listed = Tcl_ListObjGetElements(NULL, validatorObj, &numWords,
	    &prefix);

    assert(listed == TCL_OK);	/* The declaration checked it. */
    (void) listed;

    std::vector<Tcl_Obj *> callv(prefix, prefix + numWords);

    callv.push_back(valueObj);

    std::vector<ObjRef> held(callv.begin(), callv.end());
    ObjRef namespaceObj(Tcl_NewStringObj("::namespace", -1));
    ObjRef inscopeObj(Tcl_NewStringObj("inscope", -1));
    Tcl_Obj *recorded[] = {namespaceObj.get(), inscopeObj.get(), nsName,
	    validatorObj, valueObj};
    CallFrame frame;
    CallFrame *varFramePtr = iPtr->varFramePtr;

    iPtr->varFramePtr = iPtr->rootFramePtr;
    if (Tcl_PushCallFrame(interp, (Tcl_CallFrame *) &frame, nsPtr,
	    /* isProcCallFrame */ 0) != TCL_OK) {
	iPtr->varFramePtr = varFramePtr;
	return TCL_ERROR;
    }
    frame.objc = 5;
    frame.objv = recorded;

    int code = Tcl_EvalObjv(interp, (int) callv.size(), callv.data(), 0);

    Tcl_PopCallFrame(interp);
    iPtr->varFramePtr = varFramePtr;
    return code;
}

static int
Validate(Tcl_Interp *interp, Tcl_Namespace *nsPtr, Tcl_Obj *nsName,
	const Property *propPtr, Tcl_Obj *valueObj)
{
    int valid = 0;
    int code = RunValidator(interp, nsPtr, nsName, propPtr->validator.get(),
	    valueObj);

    if (code == TCL_OK) {
	code = Tcl_GetBooleanFromObj(interp, Tcl_GetObjResult(interp),
		&valid);
    }
    if (code == TCL_OK && valid) {
	return TCL_OK;
    }

    Tcl_Obj *messageObj = Tcl_ObjPrintf("invalid value \"%s\" for option "
	    "\"%s\"", Tcl_GetString(valueObj),
	    Tcl_GetString(propPtr->option.get()));

    if (code != TCL_OK) {
	Tcl_AppendStringsToObj(messageObj, ": ",
		Tcl_GetString(Tcl_GetObjResult(interp)), NULL);
    }
    return OptionError(interp, messageObj, "INVALID",
	    propPtr->option.get());
}

/*
 * Sets option-value pairs: every pair of a property is checked first (a
 * known option, writable unless the object is being made, a value its
 * validator accepts) and only then are the pairs set, left to right, a
 * property into its variable and a delegated option through its
 * component; a refused property pair changes nothing. The running call
 * holds the object's record, but a validator may destroy the object: the
 * call then fails naming the object as it was called.
 */

static int
ConfigurePairs(Tcl_Interp *interp, Object *oPtr, OptionTable *tablePtr,
	bool making, int objc, Tcl_Obj *const *objv)
{
    OptionTableRef table(tablePtr);
    int numTargets = objc / 2;
    PropertyRef fewTargets[4];
    std::vector<PropertyRef> manyTargets(numTargets > 4 ? numTargets : 0);
    PropertyRef *targets = (numTargets > 4) ? manyTargets.data() : fewTargets;
    ObjRef nsName, objName;

    for (int i = 0; i < objc; i += 2) {
	Property *propPtr = FindOption(interp, table.get(), objv[i]);

	if (propPtr == NULL) {
	    return TCL_ERROR;
	}
	targets[i / 2] = PropertyRef(propPtr);
	if (propPtr->IsDelegated()) {
	    continue;
	}
	if (propPtr->readOnly && !making) {
	    return OptionError(interp, Tcl_ObjPrintf("option \"%s\" is "
		    "read-only", Tcl_GetString(objv[i])), "READONLY", objv[i]);
	}
	if (!propPtr->validator) {
	    continue;
	}
	if (!nsName) {
	    nsName = ObjRef(Tcl_NewStringObj(
		    Tcl_GetObjectNamespace(oPtr)->fullName, -1));
	    objName = ObjRef(ObjectName(interp, oPtr));
	}
	if (Validate(interp, Tcl_GetObjectNamespace(oPtr), nsName.get(),
		propPtr, objv[i + 1]) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (Tcl_ObjectDeleted(oPtr)) {
	    return ObjectGone(interp, objName.get());
	}
    }
    for (int i = 0; i < numTargets; i++) {
	const Property *propPtr = targets[i].get();
	Tcl_Obj *valueObj = objv[2 * i + 1];

	if (propPtr->IsDelegated()) {
	    if (CallComponent(interp, oPtr, propPtr, "configure", objv[2 * i],
		    valueObj) != TCL_OK) {
		return TCL_ERROR;
	    }
	    continue;
	}
	if (Tcl_ObjectDeleted(oPtr)) {
	    return ObjectGone(interp, objName ? objName.get()
		    : ObjectName(interp, oPtr));
	}
	if (SetObjectVar(interp, oPtr, propPtr->name.get(), valueObj)
		== NULL) {
	    return TCL_ERROR;
	}
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 * Appends the options a "*" delegation adds to the listing: those its
 * component's configure lists that the table does not name and the
 * delegation does not leave out. A component's listing is either flat
 * (-option value ...) or, as Tk widgets give it, one list per option
 * whose first element is the option and last the value.
 */

static int
ListWildcardOptions(Tcl_Interp *interp, Object *oPtr,
	const OptionTable *tablePtr, const Property *propPtr,
	Tcl_Obj *listObj)
{
    ObjRef commandObj(ComponentCommand(interp, oPtr,
	    propPtr->component.get()));

    if (!commandObj || EvalWords(interp, {commandObj.get(),
	    Tcl_NewStringObj("configure", -1)}) != TCL_OK) {
	return TCL_ERROR;
    }

    ObjRef listing(Tcl_GetObjResult(interp));
    Tcl_Obj **elements;
    int count;

    if (Tcl_ListObjGetElements(interp, listing.get(), &count, &elements)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    /*
     * Tk's form is told by its first entry, a list of five; in it an entry
     * of two is a synonym ({-bd -borderwidth}), whose option is listed
     * under its own name.
     */
    int first = 0;
    bool tkForm = count > 0 && Tcl_ListObjLength(NULL, elements[0], &first)
	    == TCL_OK && first > 2;

    for (int i = 0; i < count; ) {
	Tcl_Obj *optionObj, *valueObj;
	int length;

	if (tkForm) {
	    if (Tcl_ListObjLength(NULL, elements[i], &length) != TCL_OK
		    || length <= 2) {
		i++;
		continue;
	    }
	    Tcl_ListObjIndex(NULL, elements[i], 0, &optionObj);
	    Tcl_ListObjIndex(NULL, elements[i], length - 1, &valueObj);
	    i++;
	} else if (i + 1 < count) {
	    optionObj = elements[i];
	    valueObj = elements[i + 1];
	    i += 2;
	} else {
	    break;
	}

	const char *option = Tcl_GetString(optionObj);
	bool named = InList(propPtr->except.get(), option);

	for (const PropertyRef &other : tablePtr->options) {
	    named = named || (!other->IsWildcard()
		    && strcmp(Tcl_GetString(other->option.get()), option) == 0);
	}
	if (!named) {
	    Tcl_ListObjAppendElement(NULL, listObj, optionObj);
	    Tcl_ListObjAppendElement(NULL, listObj, valueObj);
	}
    }
    return TCL_OK;
}

/*
 * The listing of every option with its value, in the table's order.
 */

static int
ListOptions(Tcl_Interp *interp, Object *oPtr)
{
    OptionTableRef table(OptionTableFor(interp, oPtr));
    ObjRef listObj(Tcl_NewObj());

    for (const PropertyRef &prop : table->options) {
	if (prop->IsWildcard()) {
	    if (ListWildcardOptions(interp, oPtr, table.get(), prop.get(),
		    listObj.get()) != TCL_OK) {
		return TCL_ERROR;
	    }
	    continue;
	}
	if (GetOption(interp, oPtr, prop.get(), prop->option.get())
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	Tcl_ListObjAppendElement(NULL, listObj.get(), prop->option.get());
	Tcl_ListObjAppendElement(NULL, listObj.get(),
		Tcl_GetObjResult(interp));
    }
    Tcl_SetObjResult(interp, listObj.get());
    return TCL_OK;
}

/*
 * obj configure ?-option? ?value -option value ...?
 */

static int
ConfigureCall(ClientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    Object *oPtr = Tcl_ObjectContextObject(context);
    int skip = Tcl_ObjectContextSkippedArgs(context);
    int count = objc - skip;

    if (count == 0) {
	return ListOptions(interp, oPtr);
    }
    if (count == 1) {
	Property *propPtr = FindOption(interp,
		OptionTableFor(interp, oPtr), objv[skip]);

	return propPtr ? GetOption(interp, oPtr, propPtr, objv[skip])
		: TCL_ERROR;
    }
    if (count % 2 == 1) {
	Tcl_WrongNumArgs(interp, skip, objv,
		"?-option? ?value -option value ...?");
	return TCL_ERROR;
    }
    return ConfigurePairs(interp, oPtr, OptionTableFor(interp, oPtr),
	    IsConstructing(oPtr), count, objv + skip);
}

/*
 * obj cget -option
 */

static int
CgetCall(ClientData, Tcl_Interp *interp, ObjectContext *context, int objc,
	Tcl_Obj *const *objv)
{
    Object *oPtr = Tcl_ObjectContextObject(context);
    int skip = Tcl_ObjectContextSkippedArgs(context);

    if (objc - skip != 1) {
	Tcl_WrongNumArgs(interp, skip, objv, "-option");
	return TCL_ERROR;
    }

    Property *propPtr = FindOption(interp,
	    OptionTableFor(interp, oPtr), objv[skip]);

    return propPtr ? GetOption(interp, oPtr, propPtr, objv[skip])
	    : TCL_ERROR;
}

const MethodType configureMethodType = {
    1, "configure", ConfigureCall, NULL, NULL
};
const MethodType cgetMethodType = {
    1, "cget", CgetCall, NULL, NULL
};

/*
 * Before the constructors: the defaults go into the variables and the
 * object is marked as being made, for the constructor's own configure
 * calls; with no constructor on the way, the creation words are
 * configured. After them the mark goes.
 */

static int
PropertyConstructHook(ClientData, Tcl_Interp *interp, Object *oPtr,
	int phase, int hasConstructor, int objc, Tcl_Obj *const *objv,
	int skip)
{
    if (phase == VESK_CONSTRUCT_AFTER) {
	auto found = std::find(constructing.rbegin(), constructing.rend(),
		oPtr);

	if (found != constructing.rend()) {
	    constructing.erase(std::next(found).base());
	}
	return TCL_OK;
    }
    if (!hasConstructor && (objc - skip) % 2 == 1) {
	Tcl_WrongNumArgs(interp, skip, objv, "?-option value ...?");
	return TCL_ERROR;
    }

    OptionTable *tablePtr = OptionTableFor(interp, oPtr);

    for (const PropertyRef &prop : tablePtr->options) {
	if (prop->defaultValue && SetObjectVar(interp, oPtr, prop->name.get(),
		prop->defaultValue.get()) == NULL) {
	    return TCL_ERROR;
	}
    }
    constructing.push_back(oPtr);
    if (hasConstructor || objc == skip) {
	return TCL_OK;
    }

    /*
     * Without a constructor the creation runs outside a saved interpreter
     * state: the hook leaves the result as it found it.
     */

    ObjRef result(Tcl_GetObjResult(interp));

    if (ConfigurePairs(interp, oPtr, tablePtr, true, objc - skip,
	    objv + skip) != TCL_OK) {
	constructing.erase(std::find(constructing.begin(),
		constructing.end(), oPtr));
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, result.get());
    return TCL_OK;
}

const VeskConstructHook propertyConstructHook = {
    1, "Vesk::util properties", PropertyConstructHook, NULL
};
