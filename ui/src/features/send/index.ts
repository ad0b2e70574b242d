// Public entry of sending: the tab's send and cancel actions, the send routine bound to a store, and
// the responsiveness probes the store middleware runs.
export { sendRequestInTab, cancelRequestInTab, createSendRoutine, storeSendDeps } from './sendRequest';
export { pageComposer } from './pageComposer';
export { responsivenessProbes, probeStart, probeMeasurements, subscribeProbes, type ProbeName, type ProbeMeasurement } from './probes';
