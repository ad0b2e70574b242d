// Test script worker with JSON-schema support: chai and ajv are bundled in. One run, then
// terminated by its frame.
import { runScriptHere } from './scripting';
import { testApi } from './testApi';
import { warmUp } from './warmUp';
import { startScriptWorker } from './workerMain';

warmUp(testApi);
startScriptWorker((script, context) => runScriptHere('testScript', script, context, testApi));
