// Binds rig, animator and frame scheduler inside a 3-D view: frames are drawn on demand, at the
// rate the animator's mood asks for, and never while paused.
import { useFrame, useThree } from "@react-three/fiber";
import { useEffect, useLayoutEffect, useRef } from "react";
import type { MascotControls } from "./controls";
import { SceneBinding, type SceneSettings } from "./sceneBinding";

export interface MascotSceneProps extends SceneSettings {
  controls: MascotControls;
}

export function MascotScene(props: MascotSceneProps) {
  const { controls } = props;
  const advance = useThree((view) => view.advance);
  const scene = useThree((view) => view.scene);
  const gl = useThree((view) => view.gl);
  const binding = useRef<SceneBinding | null>(null);
  const settings = useRef<SceneSettings>(props);

  useLayoutEffect(() => {
    settings.current = props;
    binding.current?.update(props);
  });

  useEffect(() => {
    const bound = new SceneBinding(scene, gl, advance, controls, settings.current);
    binding.current = bound;
    return () => {
      binding.current = null;
      bound.dispose();
    };
  }, [advance, controls, gl, scene]);

  useFrame((view) => binding.current?.frame(view));
  return null;
}
