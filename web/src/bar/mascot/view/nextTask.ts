/**
 * Lets the page handle what waits (input, timers) before the next step. Two hops: a timer that
 * fell due while the last step ran may be queued behind the first hop, never behind the second.
 */
export async function nextTask(): Promise<void> {
  await new Promise((resolve) => setTimeout(resolve, 0));
  await new Promise((resolve) => setTimeout(resolve, 0));
}
