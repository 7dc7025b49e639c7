// The handle a view holds on its scene: the animator's input and its one-shot gestures. Every
// gesture does nothing before the scene exists and after it is gone.
import type { AnimatorInput } from "../MascotAnimator";

export interface SceneActions {
  wake(extra?: number): void;
  poke(): void;
  grab(): void;
  talk(): void;
  celebrate(): void;
}

export class MascotControls {
  readonly input: Required<AnimatorInput> = {
    gaze: null,
    held: false,
    velocity: { x: 0, y: 0 },
    reach: null,
    pointerSpeed: 0,
  };
  private actions: SceneActions | null = null;

  bind(actions: SceneActions): void {
    this.actions = actions;
  }

  unbind(actions: SceneActions): void {
    if (this.actions === actions) this.actions = null;
  }

  wake(extra?: number): void {
    this.actions?.wake(extra);
  }
  poke(): void {
    this.actions?.poke();
  }
  grab(): void {
    this.actions?.grab();
  }
  talk(): void {
    this.actions?.talk();
  }
  celebrate(): void {
    this.actions?.celebrate();
  }

  setGaze(gaze: { x: number; y: number } | null): void {
    this.input.gaze = gaze;
  }
  setHeld(held: boolean): void {
    this.input.held = held;
  }
  setVelocity(x: number, y: number): void {
    this.input.velocity.x = x;
    this.input.velocity.y = y;
  }
  setReach(reach: { x: number; y: number; z: number } | null): void {
    this.input.reach = reach;
  }
  setPointerSpeed(speed: number): void {
    this.input.pointerSpeed = speed;
  }
}
