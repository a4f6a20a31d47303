/*
 * property.cpp --
 *
 *	The definition subcommand "property", the class metadata that keeps
 *	each class's declarations in declaration order, and the collection of
 *	the properties an object has through the classes on its way: its
 *	class and that class's superclasses, their class mixins and the
 *	object's own mixins. The class graph is read through the introspection
 *	commands, the one view of it that the stub tables give a client.
 */

#include "utilInt.h"
#include <string.h>
#include <string>
#include <unordered_set>

/*
 * The metadata of a class with properties: its declarations, in order.
 */

struct PropertyList {
    PropertyVector items;
};

static void
DeletePropertyList(ClientData value)
{
    delete (PropertyList *) value;
}

/*
 * A copy of the class declares the same properties; the records are shared,
 * since they never change.
 */

static ClientData
ClonePropertyList(ClientData value)
{
    return new PropertyList(*(PropertyList *) value);
}

static const MetadataType propertyListType = {
    1, "Vesk::util property list", DeletePropertyList, ClonePropertyList
};

/*
 * Runs one introspection command, "command name ?extra?", and returns its
 * result as a held value, or a null holder with the error in interp.
 */

static ObjRef
Introspect(Tcl_Interp *interp, const char *command, Tcl_Obj *nameObj,
	const char *extra = NULL)
{
    Tcl_Obj *commandObj = Tcl_NewStringObj(command, -1);
    int code = extra ? EvalWords(interp, {commandObj, nameObj,
	    Tcl_NewStringObj(extra, -1)})
	    : EvalWords(interp, {commandObj, nameObj});

    return code == TCL_OK ? ObjRef(Tcl_GetObjResult(interp)) : ObjRef();
}

/*
 * The classes of an object's way in listing order: every class after its
 * superclasses (siblings in declaration order), the class hierarchy first,
 * then the class mixins of its classes, then the object's own mixins.
 */

class WayBuilder {
public:
    explicit WayBuilder(Tcl_Interp *interp) : interp(interp) {}

    int Build(Object *oPtr) {
	ObjRef objName(Tcl_NewObj());

	Tcl_GetCommandFullName(interp, Tcl_GetObjectCommand(oPtr),
		objName.get());
	ObjRef classObj = Introspect(interp, "::ka::InfoObject::class",
		objName.get());
	if (!classObj || Place(classObj.get()) != TCL_OK) {
	    return TCL_ERROR;
	}
	for (size_t i = 0, n = way.size(); i < n; i++) {
	    if (PlaceAll("::ka::InfoClass::mixins", way[i].get()) != TCL_OK) {
		return TCL_ERROR;
	    }
	}
	return PlaceAll("::ka::InfoObject::mixins", objName.get());
    }

    std::vector<ObjRef> way;

private:
    Tcl_Interp *interp;
    std::unordered_set<std::string> seen;

    int Place(Tcl_Obj *classObj) {
	if (!seen.insert(Tcl_GetString(classObj)).second) {
	    return TCL_OK;
	}
	ObjRef held(classObj);
	if (PlaceAll("::ka::InfoClass::superclasses", classObj) != TCL_OK) {
	    return TCL_ERROR;
	}
	way.push_back(held);
	return TCL_OK;
    }

    /*
     * Places every class that an introspection command lists for a name.
     */

    int PlaceAll(const char *command, Tcl_Obj *nameObj) {
	ObjRef listObj = Introspect(interp, command, nameObj);
	Tcl_Obj **classes;
	int count;

	if (!listObj || Tcl_ListObjGetElements(interp, listObj.get(), &count,
		&classes) != TCL_OK) {
	    return TCL_ERROR;
	}
	for (int i = 0; i < count; i++) {
	    if (Place(classes[i]) != TCL_OK) {
		return TCL_ERROR;
	    }
	}
	return TCL_OK;
    }
};

/*
 * A property declared again further along the way (by a subclass or a
 * mixin) keeps the place of its first declaration and takes the attributes
 * of the last one.
 */

int
CollectProperties(Tcl_Interp *interp, Object *oPtr,
	PropertyVector &properties)
{
    WayBuilder builder(interp);

    if (builder.Build(oPtr) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    properties.clear();
    for (const ObjRef &classObj : builder.way) {
	Object *classObjPtr = Tcl_GetObjectFromObj(interp, classObj.get());
	Class *clsPtr = classObjPtr ? Tcl_GetObjectAsClass(classObjPtr) : NULL;

	if (clsPtr == NULL) {
	    return TCL_ERROR;
	}
	PropertyList *listPtr = (PropertyList *)
		Tcl_ClassGetMetadata(clsPtr, &propertyListType);
	if (listPtr == NULL) {
	    continue;
	}
	for (const PropertyRef &prop : listPtr->items) {
	    const char *name = Tcl_GetString(prop->name.get());
	    size_t i = 0;

	    while (i < properties.size()
		    && strcmp(Tcl_GetString(properties[i]->name.get()), name)) {
		i++;
	    }
	    if (i < properties.size()) {
		properties[i] = prop;
	    } else {
		properties.push_back(prop);
	    }
	}
    }
    return TCL_OK;
}

/*
 * A property's name is the name of a variable of the object's namespace, so
 * it may not be empty, qualified or an array element.
 */

static int
CheckPropertyName(Tcl_Interp *interp, Tcl_Obj *nameObj)
{
    const char *name = Tcl_GetString(nameObj);

    if (*name != '\0' && strstr(name, "::") == NULL
	    && strchr(name, '(') == NULL) {
	return TCL_OK;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad property name \"%s\": must "
	    "be a simple variable name", name));
    Tcl_SetErrorCode(interp, "VESK", "PROPERTY", "NAME", name, NULL);
    return TCL_ERROR;
}

/*
 * Reads the switches after the name into a new record.
 */

static int
ParsePropertySwitches(Tcl_Interp *interp, int objc, Tcl_Obj *const *objv,
	Property *propPtr)
{
    static const char *const switches[] = {
	"-default", "-readonly", "-validate", NULL
    };
    enum { SW_DEFAULT, SW_READONLY, SW_VALIDATE };

    for (int i = 2; i < objc; i++) {
	int index, length;

	if (Tcl_GetIndexFromObj(interp, objv[i], switches, "switch", 0,
		&index) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (index == SW_READONLY) {
	    propPtr->readOnly = true;
	    continue;
	}
	if (i + 1 == objc) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("value for \"%s\" missing",
		    switches[index]));
	    Tcl_SetErrorCode(interp, "VESK", "PROPERTY", "VALUE",
		    switches[index], NULL);
	    return TCL_ERROR;
	}
	i++;
	if (index == SW_DEFAULT) {
	    propPtr->defaultValue = ObjRef(objv[i]);
	} else if (Tcl_ListObjLength(interp, objv[i], &length) != TCL_OK) {
	    return TCL_ERROR;
	} else {
	    propPtr->validator = ObjRef(objv[i]);
	}
    }
    return TCL_OK;
}

/*
 * Gives the class a method of the package's own unless it already has one
 * of that name.
 */

static int
InstallMethod(Tcl_Interp *interp, Object *classObjPtr, Class *clsPtr,
	const MethodType *typePtr)
{
    ObjRef className(Tcl_NewObj());

    Tcl_GetCommandFullName(interp, Tcl_GetObjectCommand(classObjPtr),
	    className.get());
    ObjRef methods = Introspect(interp, "::ka::InfoClass::methods",
	    className.get(), "-private");
    Tcl_Obj **names;
    int count;

    if (!methods || Tcl_ListObjGetElements(interp, methods.get(), &count,
	    &names) != TCL_OK) {
	return TCL_ERROR;
    }
    for (int i = 0; i < count; i++) {
	if (strcmp(Tcl_GetString(names[i]), typePtr->name) == 0) {
	    return TCL_OK;
	}
    }
    ObjRef nameObj(Tcl_NewStringObj(typePtr->name, -1));
    Tcl_NewClassMethod(interp, clsPtr, nameObj.get(), 1, typePtr, NULL);
    return TCL_OK;
}

/*
 * property name ?-default value? ?-validate cmdPrefix? ?-readonly?
 *
 * Declares (or declares again, in the same place) a property of the class
 * being defined. The first declaration gives the class the methods
 * configure and cget, and gives the interpreter the construction hook that
 * sets up new objects' properties.
 */

int
DefinePropertyCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"name ?-default value? ?-validate cmdPrefix? ?-readonly?");
	return TCL_ERROR;
    }

    Object *oPtr = VeskGetDefineCmdContext(interp);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    Class *clsPtr = Tcl_GetObjectAsClass(oPtr);

    if (clsPtr == NULL) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(
		"only classes have properties", -1));
	Tcl_SetErrorCode(interp, "VESK", "PROPERTY", "CLASS", NULL);
	return TCL_ERROR;
    }
    if (CheckPropertyName(interp, objv[1]) != TCL_OK) {
	return TCL_ERROR;
    }

    PropertyRef prop(new Property);

    prop->name = ObjRef(objv[1]);
    prop->option = ObjRef(Tcl_ObjPrintf("-%s", Tcl_GetString(objv[1])));
    if (ParsePropertySwitches(interp, objc, objv, prop.get()) != TCL_OK) {
	return TCL_ERROR;
    }

    PropertyList *listPtr = (PropertyList *)
	    Tcl_ClassGetMetadata(clsPtr, &propertyListType);

    if (listPtr == NULL) {
	if (InstallMethod(interp, oPtr, clsPtr, &configureMethodType) != TCL_OK
		|| InstallMethod(interp, oPtr, clsPtr, &cgetMethodType)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	listPtr = new PropertyList;
	Tcl_ClassSetMetadata(clsPtr, &propertyListType, listPtr);
	VeskSetConstructHook(interp, PropertyConstructHook, NULL);
    }

    for (PropertyRef &old : listPtr->items) {
	if (strcmp(Tcl_GetString(old->name.get()),
		Tcl_GetString(objv[1])) == 0) {
	    old = prop;
	    prop = PropertyRef();
	    break;
	}
    }
    if (prop.get() != NULL) {
	listPtr->items.push_back(prop);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}
