import { installSendService } from './service';

export { sendTab, cancelTab, sendOrCancelTab, installSendService, setTestScriptRunner, sendPreparedRequest } from './service';
export { sendWithTimeout, failureResponse, normalizeEngineResult } from './sendWithTimeout';
export { configureComposer, getComposer, type Composer } from './composer';
export * from './responseTypes';

// The store's send action needs a sender as soon as any screen can send.
installSendService();
