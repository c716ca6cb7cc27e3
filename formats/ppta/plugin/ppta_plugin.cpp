// The plug-in's own file: loading it does no work; its entry lives in the page resource.
