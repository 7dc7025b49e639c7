// Read-only views of the page's cloud state, built as "/assets/cloud.js" with its export names
// kept so that end-to-end tests can ask the page's own instance.
import "../documents/zodJitless";

export { barSessionState } from "./barSession";
