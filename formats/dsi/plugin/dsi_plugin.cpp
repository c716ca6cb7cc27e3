// The plug-in's own file: loading it does no work; the reader lives in dsi_core.
