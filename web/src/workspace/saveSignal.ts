// How one window tells the other that it holds changes it cannot store (paused at a conflict, or
// its writes failing), and that it stores them again. Both pages share one origin, so a
// broadcast channel between them carries it; a page that starts asks the other for its state.

export type SaveSignal = {
  /** Tells the other window whether this one holds changes it cannot store. */
  announce(unsaved: boolean): void;
  /** Calls `listener` with each state the other window announces; returns the unsubscribe. */
  listen(listener: (unsaved: boolean) => void): () => void;
  close(): void;
};

type Message = { windowLabel: string; unsaved?: boolean; ask?: true };

const CHANNEL = "tavro-saving";

export const silentSignal: SaveSignal = {
  announce: () => {},
  listen: () => () => {},
  close: () => {},
};

type Channel = Pick<BroadcastChannel, "postMessage" | "close"> & {
  onmessage: ((event: MessageEvent) => void) | null;
};

/** The signal over a channel; `open` is called once, when it is first needed. */
export function channelSignal(windowLabel: string, open: () => Channel | undefined): SaveSignal {
  let channel: Channel | undefined;
  let unsaved = false;
  const listeners = new Set<(unsaved: boolean) => void>();
  const post = (message: Message) => channel?.postMessage(message);
  const ensure = () => {
    if (channel !== undefined) return;
    channel = open();
    if (channel === undefined) return;
    channel.onmessage = (event) => {
      const message = event.data as Partial<Message> | null;
      if (typeof message?.windowLabel !== "string" || message.windowLabel === windowLabel) return;
      if (message.ask === true) post({ windowLabel, unsaved });
      else if (typeof message.unsaved === "boolean")
        for (const listener of [...listeners]) listener(message.unsaved);
    };
  };
  return {
    announce(next) {
      unsaved = next;
      ensure();
      post({ windowLabel, unsaved });
    },
    listen(listener) {
      listeners.add(listener);
      ensure();
      post({ windowLabel, ask: true });
      return () => listeners.delete(listener);
    },
    close() {
      listeners.clear();
      channel?.close();
      channel = undefined;
    },
  };
}

/** The page's signal, or a silent one where the page has no broadcast channel. */
export function saveSignal(windowLabel: string): SaveSignal {
  if (typeof BroadcastChannel === "undefined" || typeof window === "undefined") return silentSignal;
  return channelSignal(windowLabel, () => {
    const channel = new BroadcastChannel(CHANNEL);
    // Outside a page (tests under Node) the channel must not keep the process alive.
    (channel as { unref?: () => void }).unref?.();
    return channel;
  });
}
