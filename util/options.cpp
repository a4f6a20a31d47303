/*
 * options.cpp --
 *
 *	The methods configure and cget that classes with properties get, and
 *	the construction hook that gives every new object with properties
 *	their defaults before its constructor runs and, when no class on its
 *	way has a constructor, takes the creation words as option-value
 *	pairs. A property's value is the object's namespace variable of the
 *	property's name; read-only properties may be set only while the
 *	object is being made.
 */

#include "utilInt.h"
#include <string.h>

/*
 * The mark of an object whose constructor chain is running: its read-only
 * properties may still be configured. The value is the address of the type
 * itself; there is nothing to release.
 */

static void
ForgetMark(ClientData)
{
}

static const MetadataType constructingType = {
    1, "Vesk::util constructing", ForgetMark, NULL
};

/*
 * The fully qualified name of a property's variable in an object's
 * namespace.
 */

static ObjRef
VariableName(const char *nsName, const Property *propPtr)
{
    return ObjRef(Tcl_ObjPrintf("%s::%s", nsName,
	    Tcl_GetString(propPtr->name.get())));
}

/*
 * A property's value: its variable's, else its default, else the empty
 * string (a property of a mixin added after the object was made has no
 * variable yet).
 */

static Tcl_Obj *
PropertyValue(Tcl_Interp *interp, Tcl_Namespace *nsPtr,
	const Property *propPtr)
{
    ObjRef varName = VariableName(nsPtr->fullName, propPtr);
    Tcl_Obj *valueObj = Tcl_ObjGetVar2(interp, varName.get(), NULL,
	    TCL_GLOBAL_ONLY);

    if (valueObj != NULL) {
	return valueObj;
    }
    return propPtr->defaultValue ? propPtr->defaultValue.get() : Tcl_NewObj();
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
 * Finds the property of an option word, or fails with the message that
 * lists every option.
 */

static const Property *
FindProperty(Tcl_Interp *interp, const PropertyVector &properties,
	Tcl_Obj *optionObj)
{
    const char *option = Tcl_GetString(optionObj);

    for (const PropertyRef &prop : properties) {
	if (strcmp(Tcl_GetString(prop->option.get()), option) == 0) {
	    return prop.get();
	}
    }

    Tcl_Obj *messageObj = Tcl_ObjPrintf("unknown option \"%s\"", option);
    size_t count = properties.size();

    for (size_t i = 0; i < count; i++) {
	Tcl_AppendStringsToObj(messageObj, i == 0 ? ": must be "
		: i + 1 == count ? " or " : ", ",
		Tcl_GetString(properties[i]->option.get()), NULL);
    }
    OptionError(interp, messageObj, "UNKNOWN", optionObj);
    return NULL;
}

/*
 * Runs a property's validator on a value in the object's namespace (so that
 * "my" reaches the object), as "namespace inscope" runs a callback there:
 * {*}validator value must return a true boolean. The namespace goes by
 * name, since an earlier validator may have destroyed the object.
 */

static int
Validate(Tcl_Interp *interp, Tcl_Obj *nsName, const Property *propPtr,
	Tcl_Obj *valueObj)
{
    int valid = 0;
    int code = EvalWords(interp, {Tcl_NewStringObj("::namespace", -1),
	    Tcl_NewStringObj("inscope", -1), nsName, propPtr->validator.get(),
	    valueObj});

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
 * Sets option-value pairs: every pair is checked first (a known option,
 * writable unless the object is being made, a value its validator accepts)
 * and only then are the variables set, so that a refused pair changes
 * nothing. The object may be destroyed by a validator; its namespace's
 * name is taken first, and setting into a namespace that is gone fails.
 */

static int
ConfigurePairs(Tcl_Interp *interp, Object *oPtr,
	const PropertyVector &properties, int objc, Tcl_Obj *const *objv)
{
    ObjRef nsName(Tcl_NewStringObj(Tcl_GetObjectNamespace(oPtr)->fullName,
	    -1));
    bool making = Tcl_ObjectGetMetadata(oPtr, &constructingType) != NULL;
    std::vector<const Property *> targets;

    for (int i = 0; i < objc; i += 2) {
	const Property *propPtr = FindProperty(interp, properties, objv[i]);

	if (propPtr == NULL) {
	    return TCL_ERROR;
	}
	if (propPtr->readOnly && !making) {
	    return OptionError(interp, Tcl_ObjPrintf("option \"%s\" is "
		    "read-only", Tcl_GetString(objv[i])), "READONLY", objv[i]);
	}
	if (propPtr->validator && Validate(interp, nsName.get(), propPtr,
		objv[i + 1]) != TCL_OK) {
	    return TCL_ERROR;
	}
	targets.push_back(propPtr);
    }
    for (size_t i = 0; i < targets.size(); i++) {
	ObjRef varName = VariableName(Tcl_GetString(nsName.get()),
		targets[i]);

	if (Tcl_ObjSetVar2(interp, varName.get(), NULL, objv[2 * i + 1],
		TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == NULL) {
	    return TCL_ERROR;
	}
    }
    Tcl_ResetResult(interp);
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
    PropertyVector properties;

    if ((objc - skip) % 2 == 1 && objc - skip > 1) {
	Tcl_WrongNumArgs(interp, skip, objv,
		"?-option? ?value -option value ...?");
	return TCL_ERROR;
    }
    if (CollectProperties(interp, oPtr, properties) != TCL_OK) {
	return TCL_ERROR;
    }

    Tcl_Namespace *nsPtr = Tcl_GetObjectNamespace(oPtr);

    if (objc - skip == 1) {
	const Property *propPtr = FindProperty(interp, properties, objv[skip]);

	if (propPtr == NULL) {
	    return TCL_ERROR;
	}
	Tcl_SetObjResult(interp, PropertyValue(interp, nsPtr, propPtr));
	return TCL_OK;
    }
    if (objc > skip) {
	return ConfigurePairs(interp, oPtr, properties, objc - skip,
		objv + skip);
    }

    Tcl_Obj *listObj = Tcl_NewObj();

    for (const PropertyRef &prop : properties) {
	Tcl_ListObjAppendElement(NULL, listObj, prop->option.get());
	Tcl_ListObjAppendElement(NULL, listObj,
		PropertyValue(interp, nsPtr, prop.get()));
    }
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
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
    PropertyVector properties;

    if (objc - skip != 1) {
	Tcl_WrongNumArgs(interp, skip, objv, "-option");
	return TCL_ERROR;
    }
    if (CollectProperties(interp, oPtr, properties) != TCL_OK) {
	return TCL_ERROR;
    }

    const Property *propPtr = FindProperty(interp, properties, objv[skip]);

    if (propPtr == NULL) {
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, PropertyValue(interp,
	    Tcl_GetObjectNamespace(oPtr), propPtr));
    return TCL_OK;
}

const MethodType configureMethodType = {
    1, "configure", ConfigureCall, NULL, NULL
};
const MethodType cgetMethodType = {
    1, "cget", CgetCall, NULL, NULL
};

/*
 * Before the constructors: the defaults go into the variables; then either
 * the object is marked as being made, for the constructor's own configure
 * calls, or, with no constructor on the way, the creation words are
 * configured. After them the mark goes.
 */

int
PropertyConstructHook(ClientData, Tcl_Interp *interp, Object *oPtr,
	int phase, int hasConstructor, int objc, Tcl_Obj *const *objv,
	int skip)
{
    if (phase == VESK_CONSTRUCT_AFTER) {
	Tcl_ObjectSetMetadata(oPtr, &constructingType, NULL);
	return TCL_OK;
    }

    PropertyVector properties;

    if (CollectProperties(interp, oPtr, properties) != TCL_OK) {
	return TCL_ERROR;
    }
    if (properties.empty()) {
	return TCL_OK;
    }

    Tcl_Namespace *nsPtr = Tcl_GetObjectNamespace(oPtr);

    for (const PropertyRef &prop : properties) {
	ObjRef varName = VariableName(nsPtr->fullName, prop.get());

	if (prop->defaultValue && Tcl_ObjSetVar2(interp, varName.get(), NULL,
		prop->defaultValue.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)
		== NULL) {
	    return TCL_ERROR;
	}
    }
    Tcl_ObjectSetMetadata(oPtr, &constructingType,
	    (ClientData) &constructingType);
    if (hasConstructor) {
	return TCL_OK;
    }
    if ((objc - skip) % 2 == 1) {
	Tcl_WrongNumArgs(interp, skip, objv, "?-option value ...?");
	return TCL_ERROR;
    }
    return ConfigurePairs(interp, oPtr, properties, objc - skip,
	    objv + skip);
}
