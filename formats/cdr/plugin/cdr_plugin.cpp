// The plug-in's own file: loading it does no work; its entries live in cdr_core.
