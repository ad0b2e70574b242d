// Public entry of sending: the tab's send and cancel actions, the responsiveness probes the store
// middleware runs, and the loader of the page's composer (kept off the first screen).
export { sendRequestInTab, cancelRequestInTab } from './sendRequest';
export { responsivenessProbes, probeStart, probeMeasurements, subscribeProbes, type ProbeName, type ProbeMeasurement } from './probes';
export const loadPageComposer = () => import('./pageComposer');
export type PageComposerModule = Awaited<ReturnType<typeof loadPageComposer>>;
