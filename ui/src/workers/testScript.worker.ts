// Test script worker: one run, then terminated by its frame. chai is bundled in; a script that calls
// `jsonSchema` is handed to the schema worker.
import { lightTestApi } from './script-runtime/lightTestApi';
import { runScriptHere } from './script-runtime/scripting';
import { SCHEMA_HANDOVER } from './script-runtime/types';
import { warmUp } from './script-runtime/warmUp';
import { sendAside, startScriptWorker } from './script-runtime/workerMain';

const testApi = lightTestApi(() => sendAside(SCHEMA_HANDOVER));
warmUp(testApi);
startScriptWorker((script, context) => runScriptHere('testScript', script, context, testApi));
