<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AudioDevices</name>
    <message>
        <source>The recording device &quot;%1&quot; is not there: the default recording device is used.</source>
        <translation>Устройства записи «%1» нет: используется устройство записи по умолчанию.</translation>
    </message>
    <message>
        <source>The playback device &quot;%1&quot; is not there: the default playback device is used.</source>
        <translation>Устройства воспроизведения «%1» нет: используется устройство воспроизведения по умолчанию.</translation>
    </message>
    <message>
        <source>the sound server did not answer</source>
        <translation>звуковой сервер не ответил</translation>
    </message>
    <message>
        <source>cannot list the sound devices: %1</source>
        <translation>не удаётся получить список звуковых устройств: %1</translation>
    </message>
    <message>
        <source>no sound devices found</source>
        <translation>звуковые устройства не найдены</translation>
    </message>
    <message>
        <source>The %1 device &quot;%2&quot; is not there: the default one is used.</source>
        <translation>Устройства %1 «%2» нет: используется устройство по умолчанию.</translation>
    </message>
    <message>
        <source>recording</source>
        <translation>записи</translation>
    </message>
    <message>
        <source>playback</source>
        <translation>воспроизведения</translation>
    </message>
</context>
<context>
    <name>DeviceMenu</name>
    <message>
        <source>The playback device &quot;%1&quot; is not there: the test tone waits for it, DTMF keys go to the default playback device.</source>
        <translation>Устройство воспроизведения «%1» не найдено: тестовый тон ждёт его, клавиши DTMF звучат на устройстве воспроизведения по умолчанию.</translation>
    </message>
</context>
<context>
    <name>FileReason</name>
    <message>
        <source>the file is too short for a WAV header</source>
        <translation>файл слишком короток для заголовка WAV</translation>
    </message>
    <message>
        <source>not a WAV file: it does not begin with &quot;RIFF&quot;</source>
        <translation>это не файл WAV: он не начинается с «RIFF»</translation>
    </message>
    <message>
        <source>the file is %1 bytes long, but its RIFF header announces %2</source>
        <translation>длина файла %1 байт, а его заголовок RIFF объявляет %2</translation>
    </message>
    <message>
        <source>the chunk &quot;%1&quot; declares %2 bytes, more than 2147483647</source>
        <translation>блок «%1» объявляет %2 байт, больше 2147483647</translation>
    </message>
    <message>
        <source>the file ends inside the format chunk</source>
        <translation>файл обрывается внутри блока формата</translation>
    </message>
    <message>
        <source>the file ends before a data chunk</source>
        <translation>файл кончается раньше блока данных</translation>
    </message>
    <message>
        <source>the data chunk is cut short: it declares %1 bytes, the file holds %2</source>
        <translation>блок данных оборван: он объявляет %1 байт, в файле их %2</translation>
    </message>
    <message>
        <source>reading the data chunk failed</source>
        <translation>не удалось прочитать блок данных</translation>
    </message>
    <message>
        <source>the format chunk declares no channels</source>
        <translation>блок формата не объявляет ни одного канала</translation>
    </message>
    <message>
        <source>the format chunk declares a sample rate of 0 Hz</source>
        <translation>блок формата объявляет частоту дискретизации 0 Гц</translation>
    </message>
    <message>
        <source>PCM with %1 bits per sample is not supported</source>
        <translation>PCM с %1 битами на отсчёт не поддерживается</translation>
    </message>
    <message>
        <source>floating point with %1 bits per sample is not supported</source>
        <translation>отсчёты с плавающей точкой по %1 бит не поддерживаются</translation>
    </message>
    <message>
        <source>the sample format %1 is not supported (only PCM and floating point samples are read)</source>
        <translation>формат отсчётов %1 не поддерживается (читаются только PCM и отсчёты с плавающей точкой)</translation>
    </message>
    <message>
        <source>not enough memory for %1 samples</source>
        <translation>не хватает памяти для %1 отсчётов</translation>
    </message>
    <message>
        <source>not enough memory for the decoded samples</source>
        <translation>не хватает памяти для декодированных отсчётов</translation>
    </message>
    <message>
        <source>cannot open the file: not a regular file</source>
        <translation>не удаётся открыть файл: это не обычный файл</translation>
    </message>
    <message>
        <source>cannot open the file: %1</source>
        <translation>не удаётся открыть файл: %1</translation>
    </message>
    <message>
        <source>the decoder reports no usable channels or sample rate</source>
        <translation>декодер не сообщил пригодного числа каналов или частоты дискретизации</translation>
    </message>
    <message>
        <source>decoding failed: %1</source>
        <translation>декодирование не удалось: %1</translation>
    </message>
    <message>
        <source>the file has more than %1 values</source>
        <translation>в файле больше %1 значений</translation>
    </message>
    <message>
        <source>line %1 is longer than %2 characters</source>
        <translation>строка %1 длиннее %2 символов</translation>
    </message>
    <message>
        <source>reading the file failed: %1</source>
        <translation>не удалось прочитать файл: %1</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>файл пуст</translation>
    </message>
    <message>
        <source>the file holds no values, only the &quot;@@Hexadecimal&quot; header</source>
        <translation>в файле нет значений, только заголовок «@@Hexadecimal»</translation>
    </message>
    <message>
        <source>the file holds no samples</source>
        <translation>в файле нет отсчётов</translation>
    </message>
</context>
<context>
    <name>PulseAudio</name>
    <message>
        <source>cannot start the sound system&apos;s thread</source>
        <translation>не удаётся запустить поток звуковой системы</translation>
    </message>
    <message>
        <source>cannot talk to the sound server</source>
        <translation>нет связи со звуковым сервером</translation>
    </message>
    <message>
        <source>no sound server (%1)</source>
        <translation>нет звукового сервера (%1)</translation>
    </message>
    <message>
        <source>the sound server went away (%1)</source>
        <translation>звуковой сервер пропал (%1)</translation>
    </message>
    <message>
        <source>the device &quot;%1&quot; is not there</source>
        <translation>устройства «%1» нет</translation>
    </message>
    <message>
        <source>the device &quot;%1&quot; was removed</source>
        <translation>устройство «%1» отключено</translation>
    </message>
</context>
<context>
    <name>PulseAudioInput</name>
    <message>
        <source>The recording device stopped: %1.</source>
        <translation>Устройство записи остановилось: %1.</translation>
    </message>
    <message>
        <source>No recording device could be opened: %1.</source>
        <translation>Не удалось открыть устройство записи: %1.</translation>
    </message>
    <message>
        <source>No capture format was given: live analysis is off.</source>
        <translation>Формат записи не задан: анализ в реальном времени выключен.</translation>
    </message>
</context>
<context>
    <name>QtAudioInput</name>
    <message>
        <source>No recording device found: live analysis is off.</source>
        <translation>Устройство записи не найдено: анализ в реальном времени выключен.</translation>
    </message>
    <message>
        <source>The recording device stopped with an error (%1).</source>
        <translation>Устройство записи остановилось с ошибкой (%1).</translation>
    </message>
    <message>
        <source>The recording device &quot;%1&quot; could not be opened.</source>
        <translation>Не удалось открыть устройство записи «%1».</translation>
    </message>
    <message>
        <source>No capture format was given: live analysis is off.</source>
        <translation>Формат записи не задан: анализ в реальном времени выключен.</translation>
    </message>
</context>
<context>
    <name>QtHttpClient</name>
    <message>
        <source>no answer within %1 s</source>
        <translation>нет ответа за %1 с</translation>
    </message>
    <message>
        <source>the reply is larger than %1 MiB and was abandoned</source>
        <translation>ответ больше %1 МиБ, приём прерван</translation>
    </message>
    <message>
        <source>the service redirected the request to %1 (HTTP status %2); only the address set for the service is used</source>
        <translation>сервис перенаправил запрос на %1 (код HTTP %2); запрос идёт только по заданному адресу сервиса</translation>
    </message>
    <message>
        <source>the service answered with HTTP status %1 %2</source>
        <translation>сервис ответил кодом HTTP %1 %2</translation>
    </message>
    <message>
        <source>Decompression failed: the reply (%1) cannot be unpacked: %2</source>
        <translation>Ошибка распаковки: ответ (%1) не распаковывается: %2</translation>
    </message>
    <message>
        <source>the compressed data is damaged or cut short</source>
        <translation>сжатые данные повреждены или оборваны</translation>
    </message>
    <message>
        <source>Decompression failed: the reply (%1) unpacks to more than %2 KiB, as a compression bomb does, and was abandoned</source>
        <translation>Ошибка распаковки: ответ (%1) распаковывается в более чем %2 КиБ, как «архивная бомба», приём прерван</translation>
    </message>
</context>
<context>
    <name>QtStreamOutput</name>
    <message>
        <source>the playback device stopped (error %1)</source>
        <translation>устройство воспроизведения остановилось (ошибка %1)</translation>
    </message>
</context>
<context>
    <name>SpeechRecognizer</name>
    <message>
        <source>Speech recognition: %1</source>
        <translation>Распознавание речи: %1</translation>
    </message>
</context>
<context>
    <name>TDTMF</name>
    <message>
        <source>No recording device: live analysis is off.</source>
        <translation>Нет устройства записи: анализ в реальном времени выключен.</translation>
    </message>
    <message>
        <source>Analysis of a captured block failed: %1</source>
        <translation>Сбой анализа принятого блока: %1</translation>
    </message>
    <message>
        <source>Analysis of a captured block failed.</source>
        <translation>Сбой анализа принятого блока.</translation>
    </message>
    <message>
        <source>Showing the analysis failed: %1</source>
        <translation>Сбой вывода результатов анализа: %1</translation>
    </message>
    <message>
        <source>Showing the analysis failed.</source>
        <translation>Сбой вывода результатов анализа.</translation>
    </message>
    <message>
        <source>Cannot load %1: %2</source>
        <translation>Не удаётся загрузить %1: %2</translation>
    </message>
    <message>
        <source>The program folder %1 is not writable: noise bits are saved to %2</source>
        <translation>Папка программы %1 закрыта для записи: биты шума сохраняются в %2</translation>
    </message>
    <message>
        <source>Noise bits are saved to %1 again</source>
        <translation>Биты шума снова сохраняются в %1</translation>
    </message>
    <message>
        <source>Cannot write %1 (%2): noise blocks are not saved until it can be written</source>
        <translation>Не удаётся записать %1 (%2): блоки шума не сохраняются, пока запись невозможна</translation>
    </message>
    <message>
        <source>Speech recognition is not available: no network client.</source>
        <translation>Распознавание речи недоступно: нет сетевого клиента.</translation>
    </message>
    <message>
        <source>No playback device: DTMF keys are not sent.</source>
        <translation>Нет устройства воспроизведения: тоны DTMF не передаются.</translation>
    </message>
    <message>
        <source>The playback device could not be opened: DTMF keys are not sent.</source>
        <translation>Не удалось открыть устройство воспроизведения: тоны DTMF не передаются.</translation>
    </message>
    <message>
        <source>No playback device: the test tone is off.</source>
        <translation>Нет устройства воспроизведения: тестовый тон выключен.</translation>
    </message>
    <message>
        <source>The playback device could not be opened: the test tone is off.</source>
        <translation>Не удалось открыть устройство воспроизведения: тестовый тон выключен.</translation>
    </message>
    <message>
        <source>Cannot create the recording %1</source>
        <translation>Не удаётся создать запись %1</translation>
    </message>
    <message>
        <source>Recording stopped: cannot write %1</source>
        <translation>Запись остановлена: не удаётся записать %1</translation>
    </message>
    <message>
        <source>Cannot finish the recording %1</source>
        <translation>Не удаётся завершить запись %1</translation>
    </message>
    <message>
        <source>The recording device is back: live analysis goes on.</source>
        <translation>Устройство записи снова доступно: анализ в реальном времени продолжается.</translation>
    </message>
    <message>
        <source>%1 Live analysis waits for the device to come back.</source>
        <translation>%1 Анализ ждёт, пока устройство вернётся.</translation>
    </message>
    <message>
        <source>The recording device delivers no sound.</source>
        <translation>Устройство записи не передаёт звук.</translation>
    </message>
    <message>
        <source>The playback device stopped: %1. DTMF keys are not sent.</source>
        <translation>Устройство воспроизведения остановилось: %1. Клавиши DTMF не передаются.</translation>
    </message>
    <message>
        <source>The playback device stopped: %1. The test tone waits for it to come back.</source>
        <translation>Устройство воспроизведения остановилось: %1. Тестовый тон ждёт, пока оно вернётся.</translation>
    </message>
    <message>
        <source>The playback device is back: the test tone plays again.</source>
        <translation>Устройство воспроизведения снова доступно: тестовый тон звучит снова.</translation>
    </message>
    <message>
        <source>The playback device is back: DTMF keys are sent again.</source>
        <translation>Устройство воспроизведения снова доступно: клавиши DTMF снова передаются.</translation>
    </message>
    <message>
        <source>Noise bits are appended to %1</source>
        <translation>Биты ГСЧ дописываются в %1</translation>
    </message>
</context>
</TS>
