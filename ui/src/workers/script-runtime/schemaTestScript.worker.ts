// Test script worker with JSON-schema support: chai and ajv are bundled in. One run, then
// terminated by its frame.
import { runScriptWith } from './run';
import { testApi } from './testApi';
import { startScriptWorker } from './workerMain';

startScriptWorker((script, context) => runScriptWith('testScript', script, context, testApi));
