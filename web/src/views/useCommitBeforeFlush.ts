// A field that hands its text to the workspace only when it is left registers here how it does
// so, so that the flush before the program ends takes what it holds while it is still focused.
import { useEffect, useLayoutEffect, useRef } from "react";
import type { WorkspaceSession } from "../workspace/session";

export function useCommitBeforeFlush(session: WorkspaceSession, commit: () => void): void {
  const latest = useRef(commit);
  useLayoutEffect(() => {
    latest.current = commit;
  });
  useEffect(() => session.commitBeforeFlush(() => latest.current()), [session]);
}
