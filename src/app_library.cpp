// The application library is assembled from its components; this unit only gives the
// shared library a translation unit of its own.
