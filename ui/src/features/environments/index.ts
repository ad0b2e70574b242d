// Public entry of the environment manager.
export { default as ManageEnvironmentView } from './ManageEnvironmentView';
export { ENV_PALETTE, DEFAULT_ENV_COLOR, hueToHex } from './environmentLogic';
