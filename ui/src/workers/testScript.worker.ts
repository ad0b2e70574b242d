// Test script worker: one run, then terminated by its frame. chai and ajv are bundled in.
import { runScriptHere } from './script-runtime/scripting';
import { testApi } from './script-runtime/testApi';
import { startScriptWorker } from './script-runtime/workerMain';

startScriptWorker((script, context) => runScriptHere('testScript', script, context, testApi));
