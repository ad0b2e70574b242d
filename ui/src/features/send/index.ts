import { getStore } from '../../store';
import { installSendService, setTestScriptRunner } from './service';
import { runTestScriptForSend } from '../scripts';
import { configureComposer as plugComposer, getComposer as currentComposer } from '../../request/send/composer';
import { pageComposer } from './pageComposer';

export { sendTab, cancelTab, sendOrCancelTab, installSendService, setTestScriptRunner, sendPreparedRequest } from './service';
export { sendWithTimeout, failureResponse, normalizeEngineResult } from '../../request/send/sendWithTimeout';
export { configureComposer, getComposer, type Composer } from '../../request/send/composer';
export * from '../../request/responseTypes';

// The store's send action needs a sender as soon as any screen can send.
installSendService();
setTestScriptRunner(runTestScriptForSend);
if (!currentComposer()) plugComposer(pageComposer(getStore));
export { responsivenessProbes, probeStart, probeMeasurements, subscribeProbes, type ProbeName, type ProbeMeasurement } from './probes';
