/*
 * Builds the local API's fixed refusals as exception objects: each function returns a new
 * LocalApiHttpFailure rather than throwing it. They take no input and share no state, so no
 * request data can enter the texts.
 */
#include "service/advanced/local_api/local_api_http_failure.h"

namespace tovik::LocalApiRefusal {

LocalApiHttpFailure staleListener() { return {503, "unavailable", "Local API is unavailable"}; }
LocalApiHttpFailure invalidAddress() { return {400, "request", "Invalid local API address"}; }
LocalApiHttpFailure browserOrigin() { return {403, "origin", "Browser requests are not allowed"}; }
LocalApiHttpFailure invalidToken() { return {401, "authentication", "Local API token is invalid"}; }
// Same status and code as staleListener(); only the message tells the two apart.
LocalApiHttpFailure notReady() { return {503, "unavailable", "App services are not ready"}; }
LocalApiHttpFailure useGet() { return {405, "method", "Use GET for this endpoint"}; }
LocalApiHttpFailure unknownEndpoint() { return {404, "endpoint", "Unknown local API endpoint"}; }
LocalApiHttpFailure usePost() { return {405, "method", "Use POST for this endpoint"}; }
LocalApiHttpFailure unsupportedMedia() { return {415, "contentType", "Use application/json"}; }
LocalApiHttpFailure busy() { return {409, "busy", "Another configuration request is running"}; }
LocalApiHttpFailure tooLarge() { return {413, "size", "Configuration request is too large"}; }
LocalApiHttpFailure bodyTimedOut() { return {408, "timeout", "Request body timed out"}; }
LocalApiHttpFailure invalidJson() { return {400, "request", "Request body must be a JSON object"}; }
LocalApiHttpFailure invalidRequest() { return {400, "request", "Provide a supported kind and original text"}; }
// reasonPhrase() in the exchange has no case for 500 and covers it by its default, so a new status
// needs a case there or goes out as "Internal Server Error".
LocalApiHttpFailure internal() { return {500, "internal", "Local API request failed"}; }

}  // namespace tovik::LocalApiRefusal
