// Binds rig, animator and frame scheduler inside a 3-D view: frames are drawn on demand, at the
// rate the animator's mood asks for, and never while paused. The view's parts are built a step
// at a time before its first frame, so that building never holds the page for long.
import { useFrame, useThree } from "@react-three/fiber";
import { useEffect, useLayoutEffect, useRef } from "react";
import type { MascotControls } from "./controls";
import { prepareScene, SceneBinding, type SceneSettings } from "./sceneBinding";

export interface MascotSceneProps extends SceneSettings {
  controls: MascotControls;
}

export function MascotScene(props: MascotSceneProps) {
  const { controls } = props;
  const advance = useThree((view) => view.advance);
  const scene = useThree((view) => view.scene);
  const gl = useThree((view) => view.gl);
  const camera = useThree((view) => view.camera);
  const binding = useRef<SceneBinding | null>(null);
  const settings = useRef<SceneSettings>(props);

  useLayoutEffect(() => {
    settings.current = props;
    binding.current?.update(props);
  });

  useEffect(() => {
    let cancelled = false;
    let bound: SceneBinding | null = null;
    const build = async () => {
      const prepared = await prepareScene(scene, gl, camera, settings.current, () => cancelled);
      if (prepared === undefined) return;
      bound = new SceneBinding(scene, gl, advance, controls, settings.current, prepared);
      binding.current = bound;
    };
    build().catch((error: unknown) => {
      if (!cancelled) settings.current.onError?.(error);
    });
    return () => {
      cancelled = true;
      binding.current = null;
      bound?.dispose();
    };
  }, [advance, camera, controls, gl, scene]);

  useFrame((view) => binding.current?.frame(view));
  return null;
}
