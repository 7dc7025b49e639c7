// The chat's thinking mascot is often the first 3-D view of its page, and it appears right when
// the student asked. On a software renderer the room it reflects takes half a second to
// prefilter: that is done ahead, at an idle moment, and kept for every view of the page.
import { useEffect } from "react";
import { useRendererJudgement } from "./rendererKind";
import { whenIdle } from "./softwareRest";

export function useRoomPrefilteredAhead(): void {
  const judgement = useRendererJudgement();
  useEffect(() => {
    if (judgement !== "software") return;
    const abort = new AbortController();
    void whenIdle(abort.signal)
      .then(() => import("./environment"))
      .then(({ prefilterAhead }) =>
        abort.signal.aborted ? undefined : prefilterAhead(abort.signal),
      );
    return () => abort.abort();
  }, [judgement]);
}
