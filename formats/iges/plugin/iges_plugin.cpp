// The plug-in's own file: loading it does no work; the record layer lives in iges_core.
