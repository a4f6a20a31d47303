/*
 * widget.cpp --
 *
 *	The making of megawidgets and the tie between a megawidget's window
 *	and its object, the part of Vesk::tk that every creation and
 *	destruction runs: the metaclass's method create, which makes the
 *	hull window first and then the object under the window's path name;
 *	the construction hook of ::ka::tk::widget, which before any
 *	constructor runs moves the hull's command into the object's
 *	namespace and makes the components; ::ka::tk::Helpers::construct,
 *	which ::ka::tk::widget's constructor calls to take the options; and
 *	the trace on the hull
 *	command's deletion, which destroys the object when Tk destroys the
 *	window. What makes an instance of a class (its plan) is worked out
 *	by the script part (tk.tcl) and kept here per class, stamped with
 *	the script part's generation of definitions.
 */

#include <tclInt.h>
#include "utilInt.h"
#include <string.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/*
 * What makes an instance of one class, as the script part's plan gives it:
 * the hull's command words, the Tk class name, the components (each an
 * object variable and the lambda that makes it), and the option
 * database's names for the options it looks up at creation, learnt from
 * the first instance (see CreationOptions).
 */

struct WidgetPlan {
    int generation = -1;
    ObjRef hullWords;
    ObjRef tkClass;
    bool hullHasClass = true;	/* Whether the hull takes -class. */
    bool direct = false;	/* No constructor but ::ka::tk::widget's
				 * and no property on the way: the object
				 * is made without its constructor chain,
				 * which would only call Construct. */
    std::vector<std::pair<ObjRef, ObjRef>> components;
    ObjRef databaseNames;	/* Null until the first instance. */
    ObjRef scriptPlan;		/* The script part's dictionary. */
};
using PlanRef = std::shared_ptr<WidgetPlan>;

/*
 * Class metadata: the class's plan. A copy of the class makes its own.
 */

static void
DeletePlan(ClientData value)
{
    delete (PlanRef *) value;
}

static ClientData
ClonePlan(ClientData)
{
    return new PlanRef(std::make_shared<WidgetPlan>());
}

static const MetadataType planType = {
    1, "Vesk::tk plan", DeletePlan, ClonePlan
};

/*
 * Per interpreter: the plans of the creations under way, by path name,
 * from create to the constructor that takes the options, so that a
 * megawidget made inside another's constructor finds its own; and the
 * plan of the creation whose construction hook has not run yet (the hook
 * takes it before it runs any script, so a creation inside a component
 * script sets its own).
 */

struct TkState {
    std::unordered_map<std::string, PlanRef> pending;
    PlanRef hullWaiting;
    int generation = 0;		/* Linked to ::ka::tk::Helpers::generation,
				 * which the script part advances. */

    /*
     * The words that every creation uses, made once: a command word keeps
     * the command it names, and a variable name its place in a variable
     * table's keys, so neither is looked up again by its string.
     */

    ObjRef applyWord{Tcl_NewStringObj("apply", -1)};
    ObjRef optionWord{Tcl_NewStringObj("option", -1)};
    ObjRef getWord{Tcl_NewStringObj("get", -1)};
    ObjRef winWord{Tcl_NewStringObj("win", -1)};
    ObjRef hullWord{Tcl_NewStringObj("hull", -1)};
};

static const char stateKey[] = "Vesk::tk";

static void
DeleteState(ClientData clientData, Tcl_Interp *interp)
{
    Tcl_UnlinkVar(interp, "::ka::tk::Helpers::generation");
    delete (TkState *) clientData;
}

static TkState *
GetState(Tcl_Interp *interp)
{
    return (TkState *) Tcl_GetAssocData(interp, stateKey, NULL);
}

/*
 * Runs a command made of words at the global level.
 */

static int
EvalList(Tcl_Interp *interp, std::vector<Tcl_Obj *> &words)
{
    std::vector<ObjRef> held(words.begin(), words.end());

    return Tcl_EvalObjv(interp, (int) words.size(), words.data(),
	    TCL_EVAL_GLOBAL);
}

static Tcl_Obj *
Str(const std::string &text)
{
    return Tcl_NewStringObj(text.data(), (int) text.size());
}

static std::string
NameTail(const std::string &name)
{
    size_t at = name.rfind("::");

    return at == std::string::npos ? name : name.substr(at + 2);
}

static std::string
CommandName(Tcl_Interp *interp, Object *oPtr)
{
    ObjRef nameObj(Tcl_NewObj());

    Tcl_GetCommandFullName(interp, Tcl_GetObjectCommand(oPtr), nameObj.get());
    return Tcl_GetString(nameObj.get());
}

/*
 * The class's plan, made again from the script part's when the generation
 * of definitions has moved on since.
 */

static PlanRef
GetPlan(Tcl_Interp *interp, Class *clsPtr)
{
    int generation = GetState(interp)->generation;
    PlanRef *slot = (PlanRef *) Tcl_ClassGetMetadata(clsPtr, &planType);

    if (slot != NULL && (*slot)->generation == generation) {
	return *slot;
    }

    std::string className = CommandName(interp, Tcl_GetClassAsObject(clsPtr));
    std::vector<Tcl_Obj *> words = {
	Tcl_NewStringObj("::ka::tk::Helpers::plan", -1), Str(className)
    };

    if (EvalList(interp, words) != TCL_OK) {
	return NULL;
    }

    auto plan = std::make_shared<WidgetPlan>();
    Tcl_Obj *dictObj = Tcl_GetObjResult(interp);
    Tcl_Obj *hullObj, *componentsObj, *directObj;
    int direct;

    plan->scriptPlan = ObjRef(dictObj);
    if (Tcl_DictObjGet(interp, dictObj, Tcl_NewStringObj("hull", -1),
	    &hullObj) != TCL_OK || Tcl_DictObjGet(interp, dictObj,
	    Tcl_NewStringObj("components", -1), &componentsObj) != TCL_OK
	    || Tcl_DictObjGet(interp, dictObj, Tcl_NewStringObj("direct", -1),
	    &directObj) != TCL_OK || Tcl_GetBooleanFromObj(interp, directObj,
	    &direct) != TCL_OK) {
	return NULL;
    }
    plan->direct = direct;
    plan->generation = generation;
    plan->hullWords = ObjRef(hullObj);
    plan->tkClass = ObjRef(Str(NameTail(className)));

    Tcl_DictSearch search;
    Tcl_Obj *nameObj, *lambdaObj;
    int done;

    if (Tcl_DictObjFirst(interp, componentsObj, &search, &nameObj,
	    &lambdaObj, &done) != TCL_OK) {
	return NULL;
    }
    for (; !done; Tcl_DictObjNext(&search, &nameObj, &lambdaObj, &done)) {
	plan->components.emplace_back(ObjRef(nameObj), ObjRef(lambdaObj));
    }
    Tcl_DictObjDone(&search);
    Tcl_ResetResult(interp);
    Tcl_ClassSetMetadata(clsPtr, &planType, new PlanRef(plan));
    return plan;
}

/*
 * Fails in Tk's words.
 */

static int
BadPath(Tcl_Interp *interp, const char *path)
{
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad window path name \"%s\"",
	    path));
    Tcl_SetErrorCode(interp, "TK", "VALUE", "WINDOW_PATH", NULL);
    return TCL_ERROR;
}

/*
 * Deletes a command, if it exists, without touching the interpreter's
 * result: deleting a widget's command destroys the window, which runs its
 * bindings.
 */

static void
DeleteQuietly(Tcl_Interp *interp, const std::string &name)
{
    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_ERROR);

    Tcl_DeleteCommand(interp, name.c_str());
    Tcl_RestoreInterpState(interp, saved);
}

static bool
CommandExists(Tcl_Interp *interp, const std::string &name)
{
    return Tcl_FindCommand(interp, name.c_str(), NULL, TCL_GLOBAL_ONLY)
	    != NULL;
}

/*
 * Makes the hull window with the class's name as its Tk class; a widget
 * command without -class (label, button, ...) makes one of its own class,
 * which the plan remembers.
 */

static int
MakeHull(Tcl_Interp *interp, WidgetPlan &plan, Tcl_Obj *pathObj)
{
    Tcl_Obj **hull;
    int count;

    if (Tcl_ListObjGetElements(interp, plan.hullWords.get(), &count, &hull)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    for (int withClass = plan.hullHasClass; withClass >= 0; withClass--) {
	std::vector<Tcl_Obj *> words(hull, hull + count);

	words.push_back(pathObj);
	if (withClass) {
	    words.push_back(Tcl_NewStringObj("-class", -1));
	    words.push_back(plan.tkClass.get());
	}
	if (EvalList(interp, words) == TCL_OK) {
	    return TCL_OK;
	}
	const char *code = Tcl_GetVar2(interp, "::errorCode", NULL,
		TCL_GLOBAL_ONLY);
	if (!withClass || code == NULL
		|| strcmp(code, "TK LOOKUP OPTION -class") != 0) {
	    return TCL_ERROR;
	}
	plan.hullHasClass = false;
    }
    return TCL_ERROR;
}

static int	TakeHull(Tcl_Interp *interp, Object *oPtr,
		    Tcl_Obj *objNameObj, WidgetPlan &plan);
static int	ConfigureCreation(Tcl_Interp *interp, Object *oPtr,
		    Tcl_Obj *objNameObj, WidgetPlan &plan, int wordc,
		    Tcl_Obj *const *wordv);

/*
 * Spin create pathName ?option value ...?, the metaclass's create: the
 * hull window first, then the object under the path name, whose
 * construction hook takes the hull over before any constructor runs (the
 * hull's command waits for it in ::ka::tk::Hulls) and whose constructor
 * chain reaches ::ka::tk::widget's for the options; when that would be
 * the chain's only work, the object is made without it and both are done
 * here. Returns the path name, as Tk's widget commands do.
 */

static int
CreateCall(ClientData, Tcl_Interp *interp, ObjectContext *context, int objc,
	Tcl_Obj *const *objv)
{
    int skip = Tcl_ObjectContextSkippedArgs(context);

    if (objc - skip < 1) {
	Tcl_WrongNumArgs(interp, skip, objv, "pathName ?option value ...?");
	return TCL_ERROR;
    }

    Object *classObjPtr = Tcl_ObjectContextObject(context);
    Class *clsPtr = Tcl_GetObjectAsClass(classObjPtr);
    Tcl_Obj *pathObj = objv[skip];
    const char *path = Tcl_GetString(pathObj);

    if (clsPtr == NULL) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("object \"%s\" is not a class",
		CommandName(interp, classObjPtr).c_str()));
	return TCL_ERROR;
    }
    if (path[0] != '.') {
	return BadPath(interp, path);
    }

    std::string fullName = std::string("::") + path;
    std::string parked = std::string("::ka::tk::Hulls::") + path;

    if (CommandExists(interp, fullName)) {
	std::vector<Tcl_Obj *> words = {Tcl_NewStringObj("winfo", -1),
		Tcl_NewStringObj("exists", -1), pathObj};
	int isWindow = 0;

	if (EvalList(interp, words) != TCL_OK || Tcl_GetBooleanFromObj(interp,
		Tcl_GetObjResult(interp), &isWindow) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (!isWindow) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("can't create object \"%s\":"
		    " command already exists with that name", path));
	    Tcl_SetErrorCode(interp, "VESK", "CREATE", "EXISTS", path, NULL);
	    return TCL_ERROR;
	}
    }

    PlanRef plan = GetPlan(interp, clsPtr);

    if (plan == NULL || MakeHull(interp, *plan, pathObj) != TCL_OK
	    || TclRenameCommand(interp, fullName.c_str(), parked.c_str())
	    != TCL_OK) {
	return TCL_ERROR;
    }

    TkState *statePtr = GetState(interp);
    Object *oPtr;

    if (plan->direct) {
	oPtr = Tcl_NewObjectInstance(interp, clsPtr, fullName.c_str(), NULL,
		-1, objv, skip + 1);
	ObjRef nameObj(Str(fullName));

	if (oPtr != NULL && (TakeHull(interp, oPtr, nameObj.get(), *plan)
		!= TCL_OK || ConfigureCreation(interp, oPtr, nameObj.get(),
		*plan, objc - skip - 1, objv + skip + 1) != TCL_OK)) {
	    Tcl_InterpState failure = Tcl_SaveInterpState(interp, TCL_ERROR);

	    Tcl_DeleteCommandFromToken(interp, Tcl_GetObjectCommand(oPtr));
	    Tcl_RestoreInterpState(interp, failure);
	    oPtr = NULL;
	}
    } else {
	statePtr->pending[fullName] = plan;
	statePtr->hullWaiting = plan;
	oPtr = Tcl_NewObjectInstance(interp, clsPtr, fullName.c_str(), NULL,
		objc, objv, skip + 1);
	statePtr->hullWaiting.reset();
	statePtr->pending.erase(fullName);
    }
    if (oPtr == NULL) {
	/*
	 * A creation that failed before the hook ran (another class's
	 * hook refusing the words) leaves the hull parked.
	 */

	DeleteQuietly(interp, parked);
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, pathObj);
    return TCL_OK;
}

static const MethodType createMethodType = {
    1, "create", CreateCall, NULL, NULL
};

/*
 * The tie from the hull to the object: the trace on the hull command's
 * deletion. Tk deletes the command when it destroys the window (the widget
 * itself, a parent, the application), and then the object goes too; when
 * the command goes because the object's namespace is being deleted, which
 * has deleted the namespace's variables first, there is nothing to do.
 * The record is the trace's, freed when the command is deleted.
 */

struct HullTie {
    Object *oPtr;		/* Read only while its namespace lives. */
    ObjRef winVar;		/* The object's variable win. */
};

static void
HullDeleted(ClientData clientData, Tcl_Interp *interp, const char *,
	const char *, int flags)
{
    std::unique_ptr<HullTie> tie((HullTie *) clientData);

    if (flags & TCL_INTERP_DESTROYED) {
	return;
    }
    if (Tcl_ObjGetVar2(interp, tie->winVar.get(), NULL, TCL_GLOBAL_ONLY)
	    == NULL || Tcl_ObjectDeleted(tie->oPtr)) {
	return;
    }

    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);

    Tcl_DeleteCommandFromToken(interp, Tcl_GetObjectCommand(tie->oPtr));
    Tcl_RestoreInterpState(interp, saved);
}

/*
 * The option database's defaults for the options that the creation words
 * do not give, then the words: {option value ...}, handed to configure.
 */

static int
CreationOptions(Tcl_Interp *interp, WidgetPlan &plan, Tcl_Obj *objNameObj,
	Tcl_Obj *nsObj, Tcl_Obj *pathObj, int wordc, Tcl_Obj *const *wordv,
	std::vector<ObjRef> &pairs)
{
    if (wordc % 2) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("value for \"%s\" missing",
		Tcl_GetString(wordv[wordc - 1])));
	Tcl_SetErrorCode(interp, "TK", "VALUE_MISSING", NULL);
	return TCL_ERROR;
    }
    if (!plan.databaseNames) {
	std::vector<Tcl_Obj *> words = {
	    Tcl_NewStringObj("::ka::tk::Helpers::databaseNames", -1),
	    objNameObj, nsObj, plan.scriptPlan.get()
	};

	if (EvalList(interp, words) != TCL_OK) {
	    return TCL_ERROR;
	}
	plan.databaseNames = ObjRef(Tcl_GetObjResult(interp));
	Tcl_ResetResult(interp);
    }

    Tcl_Obj **names;
    int count;

    if (Tcl_ListObjGetElements(interp, plan.databaseNames.get(), &count,
	    &names) != TCL_OK) {
	return TCL_ERROR;
    }
    for (int i = 0; i + 2 < count; i += 3) {
	const char *option = Tcl_GetString(names[i]);
	bool given = false;

	for (int w = 0; w < wordc && !given; w += 2) {
	    given = strcmp(Tcl_GetString(wordv[w]), option) == 0;
	}
	if (given) {
	    continue;
	}
	TkState *statePtr = GetState(interp);
	std::vector<Tcl_Obj *> words = {statePtr->optionWord.get(),
		statePtr->getWord.get(), pathObj, names[i + 1], names[i + 2]};

	if (EvalList(interp, words) != TCL_OK) {
	    return TCL_ERROR;
	}
	Tcl_Obj *valueObj = Tcl_GetObjResult(interp);

	if (Tcl_GetCharLength(valueObj) > 0) {
	    pairs.emplace_back(names[i]);
	    pairs.emplace_back(valueObj);
	}
    }
    for (int w = 0; w < wordc; w++) {
	pairs.emplace_back(wordv[w]);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 * Takes over the hull that create made (its command moves into the
 * object's namespace as "hull"; the variables win and hull name the
 * window and the command), ties the window's destruction to the
 * object's and makes the components in order through their lambdas.
 */

static int
TakeHull(Tcl_Interp *interp, Object *oPtr, Tcl_Obj *objNameObj,
	WidgetPlan &plan)
{
    TkState *statePtr = GetState(interp);
    const char *path = Tcl_GetString(objNameObj) + 2;
    std::string parked = std::string("::ka::tk::Hulls::") + path;
    std::string ns = Tcl_GetObjectNamespace(oPtr)->fullName;
    std::string hull = ns + "::hull";
    ObjRef pathObj(Tcl_NewStringObj(path, -1));
    ObjRef hullObj(Str(hull));

    if (TclRenameCommand(interp, parked.c_str(), hull.c_str()) != TCL_OK
	    || SetObjectVar(interp, oPtr, statePtr->winWord.get(),
		pathObj.get()) == NULL
	    || SetObjectVar(interp, oPtr, statePtr->hullWord.get(),
		hullObj.get()) == NULL) {
	return TCL_ERROR;
    }
    Tcl_TraceCommand(interp, hull.c_str(), TCL_TRACE_DELETE, HullDeleted,
	    new HullTie{oPtr, ObjRef(Str(ns + "::win"))});

    for (const auto &[nameObj, lambdaObj] : plan.components) {
	std::vector<Tcl_Obj *> words = {statePtr->applyWord.get(),
		lambdaObj.get(), pathObj.get(), objNameObj};

	if (EvalList(interp, words) != TCL_OK || SetObjectVar(interp, oPtr,
		nameObj.get(), Tcl_GetObjResult(interp)) == NULL) {
	    return TCL_ERROR;
	}
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 * The work of ::ka::tk::widget's constructor: configures the option
 * database's defaults and the words.
 */

static int
ConfigureCreation(Tcl_Interp *interp, Object *oPtr, Tcl_Obj *objNameObj,
	WidgetPlan &plan, int wordc, Tcl_Obj *const *wordv)
{
    const char *ns = Tcl_GetObjectNamespace(oPtr)->fullName;
    ObjRef pathObj(Tcl_NewStringObj(Tcl_GetString(objNameObj) + 2, -1));
    ObjRef nsObj(Tcl_NewStringObj(ns, -1));
    std::vector<ObjRef> pairs;

    if (CreationOptions(interp, plan, objNameObj, nsObj.get(), pathObj.get(),
	    wordc, wordv, pairs) != TCL_OK) {
	return TCL_ERROR;
    }
    if (!pairs.empty()) {
	std::vector<Tcl_Obj *> configure = {
		Tcl_ObjPrintf("%s::my", ns),
		Tcl_NewStringObj("configure", -1)};

	for (const ObjRef &word : pairs) {
	    configure.push_back(word.get());
	}
	if (EvalList(interp, configure) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 * ::ka::tk::Helpers::construct objName words
 *
 * ::ka::tk::widget's constructor: ConfigureCreation, for a creation that
 * create began (an object made otherwise has no hull and is refused).
 */

static int
ConstructCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const *objv)
{
    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "objName words");
	return TCL_ERROR;
    }

    Object *oPtr = Tcl_GetObjectFromObj(interp, objv[1]);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    ObjRef nameObj(Str(CommandName(interp, oPtr)));
    TkState *statePtr = GetState(interp);
    auto found = statePtr->pending.find(Tcl_GetString(nameObj.get()));
    Tcl_Obj **wordv;
    int wordc;

    if (found == statePtr->pending.end()) {
	return BadPath(interp, Tcl_GetString(nameObj.get()));
    }
    PlanRef plan = found->second;

    if (Tcl_ListObjGetElements(interp, objv[2], &wordc, &wordv) != TCL_OK) {
	return TCL_ERROR;
    }
    return ConfigureCreation(interp, oPtr, nameObj.get(), *plan, wordc,
	    wordv);
}

/*
 * The construction hook of ::ka::tk::widget, before the constructors:
 * the hull and components are there for every constructor, whether or
 * not it calls next. An object that create did not begin has no hull
 * waiting and is refused. The hook leaves the result as it found it.
 */

static int
HullHook(ClientData, Tcl_Interp *interp, Object *oPtr, int phase, int,
	int, Tcl_Obj *const *, int)
{
    if (phase != VESK_CONSTRUCT_BEFORE) {
	return TCL_OK;
    }

    PlanRef plan = std::move(GetState(interp)->hullWaiting);
    ObjRef nameObj(Str(CommandName(interp, oPtr)));

    if (plan == NULL) {
	return BadPath(interp, Tcl_GetString(nameObj.get()));
    }

    ObjRef result(Tcl_GetObjResult(interp));

    if (TakeHull(interp, oPtr, nameObj.get(), *plan) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, result.get());
    return TCL_OK;
}

static const VeskConstructHook hullHook = {
    1, "Vesk::tk hull", HullHook, NULL
};

/*
 * ::ka::tk::Helpers::defineCreate metaclassName
 * ::ka::tk::Helpers::defineHullHook className
 *
 * Give the metaclass its native create and the base class its
 * construction hook.
 */

static int
DefineNativeCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "className");
	return TCL_ERROR;
    }

    Object *oPtr = Tcl_GetObjectFromObj(interp, objv[1]);
    Class *clsPtr = oPtr ? Tcl_GetObjectAsClass(oPtr) : NULL;

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }
    if (clientData == &hullHook) {
	VeskSetClassConstructHook(interp, clsPtr, &hullHook);
	return TCL_OK;
    }
    ObjRef nameObj(Tcl_NewStringObj("create", -1));
    Tcl_NewClassMethod(interp, clsPtr, nameObj.get(), 1, &createMethodType,
	    NULL);
    return TCL_OK;
}

void
WidgetInit(Tcl_Interp *interp)
{
    TkState *statePtr = new TkState;

    Tcl_SetAssocData(interp, stateKey, DeleteState, statePtr);
    Tcl_LinkVar(interp, "::ka::tk::Helpers::generation",
	    (char *) &statePtr->generation, TCL_LINK_INT);
    Tcl_CreateObjCommand(interp, "::ka::tk::Helpers::construct", ConstructCmd,
	    NULL, NULL);
    Tcl_CreateObjCommand(interp, "::ka::tk::Helpers::defineCreate",
	    DefineNativeCmd, NULL, NULL);
    Tcl_CreateObjCommand(interp, "::ka::tk::Helpers::defineHullHook",
	    DefineNativeCmd, (ClientData) &hullHook, NULL);
}
