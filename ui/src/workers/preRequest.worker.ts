// Pre-request script worker: one run, then terminated by its frame.
import { runScriptHere } from './script-runtime/scripting';
import { startScriptWorker } from './script-runtime/workerMain';

startScriptWorker((script, context) => runScriptHere('preRequest', script, context));
