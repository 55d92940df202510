<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en_US">
<context>
    <name>cMainWindow</name>
    <message>
        <source>Main</source>
        <translation>Главные</translation>
    </message>
    <message>
        <source>Stops</source>
        <translation>Остановки</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>События</translation>
    </message>
    <message>
        <source>Exit?</source>
        <translation>Выйти?</translation>
    </message>
    <message>
        <source>Sound files are being converted. Stop the conversion and exit?</source>
        <translation>Идёт конвертация звуковых файлов. Прервать её и выйти?</translation>
    </message>
</context>
<context>
    <name>cArguments</name>
    <message>
        <source>Editor of the route data of an on-board stop announcer.</source>
        <translation>Редактор данных маршрутов бортового автоинформатора.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Показать эту справку.</translation>
    </message>
    <message>
        <source>The project file to open.</source>
        <translation>Файл проекта, который нужно открыть.</translation>
    </message>
    <message>
        <source>The number of the audio output device.</source>
        <translation>Номер устройства вывода звука.</translation>
    </message>
    <message>
        <source>Run "stopcaster --help" for the options.</source>
        <translation>Список параметров: "stopcaster --help".</translation>
    </message>
</context>
<context>
    <name>cProjectManager</name>
    <message>
        <source>The file assigns no project table.</source>
        <translation>Файл не задаёт таблицу project.</translation>
    </message>
    <message>
        <source>The route is too large for a project file: Lua could not load it again (%1).</source>
        <translation>Маршрут слишком велик для файла проекта: Lua не смог бы снова загрузить его (%1).</translation>
    </message>
    <message>
        <source>Running the file took more than %1 Lua instructions.</source>
        <translation>Выполнение файла заняло больше %1 инструкций Lua.</translation>
    </message>
    <message>
        <source>Running the file took more than %1 MiB of memory.</source>
        <translation>Выполнению файла понадобилось больше %1 МиБ памяти.</translation>
    </message>
    <message>
        <source>Reading the file took longer than %1 s.</source>
        <translation>Чтение файла заняло больше %1 с.</translation>
    </message>
    <message>
        <source>The file is larger than %1 MiB.</source>
        <translation>Файл больше %1 МиБ.</translation>
    </message>
    <message>
        <source>Lua could not load the project again (%1).</source>
        <translation>Lua не смог бы снова загрузить проект (%1).</translation>
    </message>
    <message>
        <source>. Last</source>
        <translation>. Конечная</translation>
    </message>
    <message>
        <source>Failed to open file</source>
        <translation>Не удалось открыть файл</translation>
    </message>
    <message>
        <source>Next: </source>
        <translation>Следующая: </translation>
    </message>
    <message>
        <source>Route should have 1 or 2 branches, but found %1 branches.</source>
        <translation>Маршрут должен иметь 1 или 2 ветки, но найдено %1 ветвей.</translation>
    </message>
    <message>
        <source>Stop: </source>
        <translation>Остановка: </translation>
    </message>
    <message>
        <source>Failed to run route script</source>
        <translation>Не удалось выполнить сценарий маршрута</translation>
    </message>
    <message>
        <source>Route script holds no valid route</source>
        <translation>Сценарий маршрута не содержит правильного маршрута</translation>
    </message>
    <message>
        <source>The file was not found.</source>
        <translation>Файл не найден.</translation>
    </message>
    <message>
        <source>The file could not be read: %1</source>
        <translation>Не удалось прочитать файл: %1</translation>
    </message>
    <message>
        <source>Lua could not load it, line %1: %2</source>
        <translation>Lua не смог загрузить его, строка %1: %2</translation>
    </message>
    <message>
        <source>Lua could not load it: %1</source>
        <translation>Lua не смог загрузить его: %1</translation>
    </message>
</context>
<context>
    <name>cLuaState</name>
    <message>
        <source>more than %1 bytes of text</source>
        <translation>больше %1 байт текста</translation>
    </message>
    <message>
        <source>more than %1 instructions</source>
        <translation>больше %1 инструкций</translation>
    </message>
    <message>
        <source>more than %1 bytes of memory</source>
        <translation>больше %1 байт памяти</translation>
    </message>
    <message>
        <source>took longer than %1 s</source>
        <translation>дольше %1 с</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>отменено</translation>
    </message>
</context>
<context>
    <name>cValidator</name>
    <message>
        <source>The route has the same identifier as %1, so the editor may show or change the wrong one of them.</source>
        <translation>У маршрута тот же идентификатор, что и у %1, и редактор может показать или изменить не тот из них.</translation>
    </message>
    <message>
        <source>The export would write this route and %1 to one script file, %2, keeping only the last of them.</source>
        <translation>Экспорт записал бы этот маршрут и %1 в один файл сценария, %2, и остался бы только последний из них.</translation>
    </message>
    <message>
        <source>"Play sound" is on, but the route has no sound file at all.</source>
        <translation>«Проигрывать звук» включено, но у маршрута нет ни одного звукового файла.</translation>
    </message>
    <message>
        <source>"Show text" is on, but all the route's base texts are empty.</source>
        <translation>«Показывать текст» включено, но все базовые тексты маршрута пусты.</translation>
    </message>
    <message>
        <source>The direct branch has no stops.</source>
        <translation>В прямой ветви нет остановок.</translation>
    </message>
    <message>
        <source>The reverse branch of a two-way route has no stops.</source>
        <translation>В обратной ветви двунаправленного маршрута нет остановок.</translation>
    </message>
    <message>
        <source>The stop has no name.</source>
        <translation>У остановки нет имени.</translation>
    </message>
    <message>
        <source>The route has no name, so the export names its script %1.</source>
        <translation>У маршрута нет названия, поэтому экспорт назовёт его сценарий %1.</translation>
    </message>
    <message>
        <source>The stop's centre, longitude %1 and latitude %2, is not a place on the Earth: the longitude must lie within ±180° and the latitude within ±90°.</source>
        <translation>Центр остановки, долгота %1 и широта %2, не лежит на Земле: долгота должна быть в пределах ±180°, а широта — в пределах ±90°.</translation>
    </message>
    <message>
        <source>The stop lies at longitude 0 and latitude 0: its place was probably never set.</source>
        <translation>Остановка находится на долготе 0 и широте 0: вероятно, её место так и не было задано.</translation>
    </message>
    <message>
        <source>The zone's radius is %1 m; it must be at least 1 m.</source>
        <translation>Радиус зоны %1 м, а должен быть не меньше 1 м.</translation>
    </message>
    <message>
        <source>The course is %1°; a course lies within 0..360°.</source>
        <translation>Курс %1°, а курс лежит в пределах 0..360°.</translation>
    </message>
    <message>
        <source>The allowed deviation from the course is %1°; it must lie within 1..180°.</source>
        <translation>Допустимое отклонение от курса %1°, а должно быть в пределах 1..180°.</translation>
    </message>
    <message>
        <source>number %1</source>
        <translation>номер %1</translation>
    </message>
    <message>
        <source>The zone overlaps that of the previous stop, %1: their centres are %2 m apart, closer than their radii of %3 m and %4 m together, so the device may announce the wrong stop.</source>
        <translation>Зона пересекается с зоной предыдущей остановки %1: их центры в %2 м друг от друга, ближе, чем сумма их радиусов %3 м и %4 м, и устройство может объявить не ту остановку.</translation>
    </message>
    <message>
        <source>The stop is %1 km from the previous stop, %2.</source>
        <translation>Остановка в %1 км от предыдущей остановки %2.</translation>
    </message>
    <message>
        <source>The sound file %1 does not exist.</source>
        <translation>Звукового файла %1 нет.</translation>
    </message>
    <message>
        <source>The sound file %1 cannot be read.</source>
        <translation>Звуковой файл %1 не удаётся прочитать.</translation>
    </message>
    <message>
        <source>On the device the sound file %1 would get the same name, %2, as %3, so the device would play the wrong sound.</source>
        <translation>На устройстве звуковой файл %1 получил бы то же имя, %2, что и %3, и устройство проигрывало бы не тот звук.</translation>
    </message>
    <message>
        <source>The file %1 is not a sound that the export can convert: %2.</source>
        <translation>Файл %1 — не звук, который экспорт может преобразовать: %2.</translation>
    </message>
</context>
<context>
    <name>cRouteSelector</name>
    <message>
        <source>Routes</source>
        <translation>Маршруты</translation>
    </message>
    <message>
        <source>New project</source>
        <translation>Новый проект</translation>
    </message>
    <message>
        <source>Open project</source>
        <translation>Открыть проект</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Save project</source>
        <translation>Сохранить проект</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>Сохранить как...</translation>
    </message>
    <message>
        <source>Select file and save project</source>
        <translation>Выбрать файл и сохранить проект</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Add new route to project</source>
        <translation>Добавить новый маршрут в проект</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Импорт</translation>
    </message>
    <message>
        <source>Import route to project</source>
        <translation>Импортировать маршрут в проект</translation>
    </message>
    <message>
        <source>Import Evt-file…</source>
        <translation>Импорт Evt-файла…</translation>
    </message>
    <message>
        <source>Import Lua-file…</source>
        <translation>Импорт Lua-файла…</translation>
    </message>
    <message>
        <source>Save selected routes</source>
        <translation>Сохранить выбранные маршруты</translation>
    </message>
    <message>
        <source>Save selected routes as separate files for loading to device</source>
        <translation>Сохранить выбранные маршруты как отдельные файлы для загрузки в устройство</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>New route</source>
        <translation>Новый маршрут</translation>
    </message>
    <message>
        <source>Stop: </source>
        <translation>Остановка: </translation>
    </message>
    <message>
        <source>Next: </source>
        <translation>Следующая: </translation>
    </message>
    <message>
        <source>. Last</source>
        <translation>. Конечная</translation>
    </message>
    <message>
        <source>Import GTFS feed…</source>
        <translation>Импорт набора данных GTFS…</translation>
    </message>
    <message>
        <source>Check project</source>
        <translation>Проверить проект</translation>
    </message>
    <message>
        <source>Check every route of the project as an export would</source>
        <translation>Проверить все маршруты проекта так, как это сделал бы экспорт</translation>
    </message>
    <message>
        <source>renaming the route</source>
        <translation>переименование маршрута</translation>
    </message>
    <message>
        <source>adding a route</source>
        <translation>добавление маршрута</translation>
    </message>
    <message>
        <source>deleting the route</source>
        <translation>удаление маршрута</translation>
    </message>
</context>
<context>
    <name>cImportActions</name>
    <message>
        <source>Route file</source>
        <translation>Файл маршрута</translation>
    </message>
    <message>
        <source>Evt files (*.evt);;All files (*.*)</source>
        <translation>Evt файлы (*.evt);;Все файлы (*.*)</translation>
    </message>
    <message>
        <source>Lua files (*.lua);;All files (*.*)</source>
        <translation>Lua файлы (*.lua);;Все файлы (*.*)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Failed to import route to project:
%1</source>
        <translation>Не удалось импортировать маршрут в проект:
%1</translation>
    </message>
    <message>
        <source>GTFS feed</source>
        <translation>Набор данных GTFS</translation>
    </message>
    <message>
        <source>GTFS feeds (*.zip routes.txt);;All files (*.*)</source>
        <translation>Наборы данных GTFS (*.zip routes.txt);;Все файлы (*.*)</translation>
    </message>
    <message>
        <source>Import GTFS feed</source>
        <translation>Импорт набора данных GTFS</translation>
    </message>
    <message>
        <source>importing a route</source>
        <translation>импорт маршрута</translation>
    </message>
    <message>
        <source>importing routes</source>
        <translation>импорт маршрутов</translation>
    </message>
</context>
<context>
    <name>cProjectFileActions</name>
    <message>
        <source>%1
The project cannot be saved in %2, the encoding it was read in. Save it in UTF-8 instead?</source>
        <translation>%1
Проект нельзя сохранить в кодировке %2, в которой он был прочитан. Сохранить его в UTF-8?</translation>
    </message>
    <message>
        <source>Save project</source>
        <translation>Сохранить проект</translation>
    </message>
    <message>
        <source>Exit?</source>
        <translation>Выйти?</translation>
    </message>
    <message>
        <source>Your project has unsaved changes. Exit?</source>
        <translation>Ваш проект не сохранён. Выйти?</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Открыть файл</translation>
    </message>
    <message>
        <source>Stopcaster project files (*.stcr);;All files (*.*)</source>
        <translation>Файлы проектов стопкастера (*.stcr);;Все файлы (*.*)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Project has some errors, failed to open.</source>
        <translation>В проектном файле есть ошибки.</translation>
    </message>
    <message>
        <source>Failed to save project.</source>
        <translation>Не удалось сохранить проект.</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 уже существует.
Заменить его?</translation>
    </message>
    <message>
        <source>Save changes?</source>
        <translation>Сохранить изменения?</translation>
    </message>
    <message>
        <source>The project has unsaved changes. Save them first?</source>
        <translation>В проекте есть несохранённые изменения. Сохранить их?</translation>
    </message>
</context>
<context>
    <name>cExportRunner</name>
    <message>
        <source>The route scripts were written all the same, as asked; the device will lack the sound files that failed.</source>
        <translation>Сценарии маршрутов всё же записаны, как было выбрано; звуковых файлов, которые не удалось сконвертировать, на устройстве не будет.</translation>
    </message>
    <message>
        <source>The route scripts were not written: the export writes them only once all their sound files are converted.</source>
        <translation>Сценарии маршрутов не записаны: экспорт записывает их, только когда все их звуковые файлы сконвертированы.</translation>
    </message>
    <message>
        <source>Nothing was saved: the device would not show these texts as they are.
%1</source>
        <translation>Ничего не сохранено: устройство показало бы эти тексты не так, как они написаны.
%1</translation>
    </message>
    <message>
        <source>Failed to create the folder:
%1</source>
        <translation>Не удалось создать папку:
%1</translation>
    </message>
    <message>
        <source>These routes would be saved to one file, so only the last of them would be kept. Give them different file names:
%1</source>
        <translation>Эти маршруты были бы сохранены в один файл, и остался бы только последний из них. Дайте им разные имена файлов:
%1</translation>
    </message>
    <message>
        <source>Converting sound file %1 of %2:
%3</source>
        <translation>Конвертация звукового файла %1 из %2:
%3</translation>
    </message>
    <message>
        <source>Save selected routes</source>
        <translation>Сохранить выбранные маршруты</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Failed to save route, file wasn't opened.</source>
        <translation>Не удалось сохранить маршрут, файл не был открыт.</translation>
    </message>
    <message>
        <source>The routes were saved to %1.
Route scripts: %2
Sound files: %3</source>
        <translation>Маршруты сохранены в %1.
Сценарии маршрутов: %2
Звуковые файлы: %3</translation>
    </message>
</context>
<context>
    <name>cSaveDialog</name>
    <message>
        <source>Open directory</source>
        <translation>Выбрать директорию</translation>
    </message>
    <message>
        <source>Output directory:</source>
        <translation>Директория с результатом:
</translation>
    </message>
    <message>
        <source>Route script:</source>
        <translation>Сценарий маршрута:</translation>
    </message>
    <message>
        <source>Save route</source>
        <translation>Сохранить маршрут</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Choose the output directory first.</source>
        <translation>Сначала выберите директорию для результата.</translation>
    </message>
</context>
<context>
    <name>cScriptPage</name>
    <message>
        <source>Filename:</source>
        <translation>Имя файла:</translation>
    </message>
</context>
<context>
    <name>cLoadProgress</name>
    <message>
        <source>Reading %1...</source>
        <translation>Чтение %1...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Reading file</source>
        <translation>Чтение файла</translation>
    </message>
    <message>
        <source>Saving %1...</source>
        <translation>Сохранение %1...</translation>
    </message>
    <message>
        <source>Saving file</source>
        <translation>Сохранение файла</translation>
    </message>
</context>
<context>
    <name>cErrorDialog</name>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Failed to convert sound files:</source>
        <translation>Не удалось сконвертировать звуковые файлы:</translation>
    </message>
    <message>
        <source>Conversion cancelled</source>
        <translation>Конвертация отменена</translation>
    </message>
    <message>
        <source>The conversion was cancelled. These sound files were not converted:</source>
        <translation>Конвертация отменена. Эти звуковые файлы не были сконвертированы:</translation>
    </message>
</context>
<context>
    <name>cFindingsDialog</name>
    <message>
        <source>Check project</source>
        <translation>Проверить проект</translation>
    </message>
    <message>
        <source>Severity</source>
        <translation>Важность</translation>
    </message>
    <message>
        <source>Route</source>
        <translation>Маршрут</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановка</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <source>Double-click a finding to show its route and stop in the editor.</source>
        <translation>Дважды щёлкните по находке, чтобы показать её маршрут и остановку в редакторе.</translation>
    </message>
    <message>
        <source>Reverse</source>
        <translation>Обратный</translation>
    </message>
    <message>
        <source>Direct</source>
        <translation>Прямой</translation>
    </message>
    <message>
        <source>stop %1</source>
        <translation>остановка %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Errors: %1, warnings: %2.</source>
        <translation>Ошибок: %1, предупреждений: %2.</translation>
    </message>
    <message>
        <source>The project has no errors and no warnings.</source>
        <translation>В проекте нет ни ошибок, ни предупреждений.</translation>
    </message>
    <message>
        <source>Save selected routes</source>
        <translation>Сохранить выбранные маршруты</translation>
    </message>
    <message>
        <source>The routes have errors, with which the device would not work as it should. Correct them first, or export the routes anyway.</source>
        <translation>В маршрутах есть ошибки, из-за которых устройство работало бы неправильно. Сначала исправьте их или всё равно экспортируйте маршруты.</translation>
    </message>
    <message>
        <source>Export anyway</source>
        <translation>Всё равно экспортировать</translation>
    </message>
    <message>
        <source>Please look at these warnings before the routes are exported.</source>
        <translation>Просмотрите эти предупреждения перед экспортом маршрутов.</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспортировать</translation>
    </message>
</context>
<context>
    <name>cRouteEditor</name>
    <message>
        <source>Base sounds:</source>
        <translation>Базовые звуки:</translation>
    </message>
    <message>
        <source>Base texts:</source>
        <translation>Базовые тексты:</translation>
    </message>
    <message>
        <source>Bidirectional</source>
        <translation>Двунаправленный</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>Текущая</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>Конечная</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Линейный</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Следующая</translation>
    </message>
    <message>
        <source>Play sound</source>
        <translation>Проигрывать звук</translation>
    </message>
    <message>
        <source>Ring</source>
        <translation>Кольцевой</translation>
    </message>
    <message>
        <source>Short name</source>
        <translation>Короткое имя</translation>
    </message>
    <message>
        <source>Show text</source>
        <translation>Показывать текст</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>changing the route name</source>
        <translation>изменение имени маршрута</translation>
    </message>
    <message>
        <source>changing the short name</source>
        <translation>изменение короткого имени</translation>
    </message>
    <message>
        <source>changing the route type</source>
        <translation>изменение типа маршрута</translation>
    </message>
    <message>
        <source>changing whether sounds play</source>
        <translation>изменение проигрывания звука</translation>
    </message>
    <message>
        <source>changing whether texts show</source>
        <translation>изменение показа текста</translation>
    </message>
    <message>
        <source>changing a base text</source>
        <translation>изменение базового текста</translation>
    </message>
    <message>
        <source>changing a base sound</source>
        <translation>изменение базового звука</translation>
    </message>
</context>
<context>
    <name>cStopEditor</name>
    <message>
        <source>Replay a recorded or simulated drive along this branch and see which stops the device would announce</source>
        <translation>Проиграть записанную или смоделированную поездку по этому направлению и увидеть, какие остановки объявил бы прибор</translation>
    </message>
    <message>
        <source>Drive test…</source>
        <translation>Пробная поездка…</translation>
    </message>
    <message>
        <source> deg</source>
        <translation> град</translation>
    </message>
    <message>
        <source> m</source>
        <translation> м</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Additional text (advertisment):</source>
        <translation>Дополнительный текст (реклама):</translation>
    </message>
    <message>
        <source>Alternate first stop name:</source>
        <translation>Альтернативное начало ветви:</translation>
    </message>
    <message>
        <source>Alternate last stop name:</source>
        <translation>Альтернативный конец ветви:</translation>
    </message>
    <message>
        <source>Center:</source>
        <translation>Центр:</translation>
    </message>
    <message>
        <source>Cource:</source>
        <translation>Курс:</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Diff:</source>
        <translation>Разница:</translation>
    </message>
    <message>
        <source>Direct</source>
        <translation>Прямой</translation>
    </message>
    <message>
        <source>Extended branch settings</source>
        <translation>Дополнительные настройки ветви</translation>
    </message>
    <message>
        <source>From database</source>
        <translation>Из базы</translation>
    </message>
    <message>
        <source>From map</source>
        <translation>Из карты</translation>
    </message>
    <message>
        <source>Full name:</source>
        <translation>Полное имя:</translation>
    </message>
    <message>
        <source>If checked this stop is important</source>
        <translation>Если включено, то остановка считается ключевой. Список ключевых остановок выводится на табло.</translation>
    </message>
    <message>
        <source>Important stop</source>
        <translation>Ключевая остановка</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Широта</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>Долгота</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <source>New stop</source>
        <translation>Новая остановка</translation>
    </message>
    <message>
        <source>Other sounds:</source>
        <translation>Почие звуки:</translation>
    </message>
    <message>
        <source>Radius:</source>
        <translation>Радиус:</translation>
    </message>
    <message>
        <source>Reverse</source>
        <translation>Обратный</translation>
    </message>
    <message>
        <source>Stop sound:</source>
        <translation>Звук остановки:</translation>
    </message>
    <message>
        <source>Add stop</source>
        <translation>Добавить остановку</translation>
    </message>
    <message>
        <source>Delete stop</source>
        <translation>Удалить остановку</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Переместить вверх</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Переместить вниз</translation>
    </message>
    <message>
        <source>renaming the stop</source>
        <translation>переименование остановки</translation>
    </message>
    <message>
        <source>adding a stop</source>
        <translation>добавление остановки</translation>
    </message>
    <message>
        <source>deleting the stop</source>
        <translation>удаление остановки</translation>
    </message>
    <message>
        <source>moving the stop</source>
        <translation>перемещение остановки</translation>
    </message>
    <message>
        <source>changing an alternate stop name</source>
        <translation>изменение альтернативного имени остановки</translation>
    </message>
    <message>
        <source>changing the full name</source>
        <translation>изменение полного имени</translation>
    </message>
    <message>
        <source>changing whether the stop is important</source>
        <translation>изменение ключевой остановки</translation>
    </message>
    <message>
        <source>moving the stop&apos;s centre</source>
        <translation>перемещение центра остановки</translation>
    </message>
    <message>
        <source>changing the radius</source>
        <translation>изменение радиуса</translation>
    </message>
    <message>
        <source>changing the course</source>
        <translation>изменение курса</translation>
    </message>
    <message>
        <source>changing the additional text</source>
        <translation>изменение дополнительного текста</translation>
    </message>
    <message>
        <source>placing the stop from the map</source>
        <translation>размещение остановки по карте</translation>
    </message>
    <message>
        <source>changing the stop&apos;s sounds</source>
        <translation>изменение звуков остановки</translation>
    </message>
</context>
<context>
    <name>cSpeakButton</name>
    <message>
        <source>Speak</source>
        <translation>Озвучить</translation>
    </message>
    <message>
        <source>Speak the stop's name into a sound file and give it to the stop</source>
        <translation>Озвучить название остановки в звуковой файл и назначить его остановке</translation>
    </message>
    <message>
        <source>Speak the full name</source>
        <translation>Озвучивать полное название</translation>
    </message>
    <message>
        <source>Speak missing sounds</source>
        <translation>Озвучить остановки без звука</translation>
    </message>
    <message>
        <source>Speak every stop again...</source>
        <translation>Озвучить заново все остановки...</translation>
    </message>
    <message>
        <source>Speech settings...</source>
        <translation>Настройки речи...</translation>
    </message>
    <message>
        <source>Folder for spoken sounds</source>
        <translation>Папка для озвученных звуков</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Failed to create the folder:
%1</source>
        <translation>Не удалось создать папку:
%1</translation>
    </message>
    <message>
        <source>The stop has no name to speak.</source>
        <translation>У остановки нет названия, которое можно озвучить.</translation>
    </message>
    <message>
        <source>Speak every stop again</source>
        <translation>Озвучить заново все остановки</translation>
    </message>
    <message>
        <source>Every stop of the route gets a newly spoken sound in place of the one it has. Recorded sound files stay where they are, but the stops no longer use them. Go on?</source>
        <translation>Каждая остановка маршрута получит новый озвученный звук вместо прежнего. Записанные звуковые файлы останутся на месте, но остановки перестанут их использовать. Продолжить?</translation>
    </message>
    <message>
        <source>Every stop of the route has a sound already.</source>
        <translation>У всех остановок маршрута уже есть звук.</translation>
    </message>
    <message>
        <source>Speaking %1 of %2:
%3</source>
        <translation>Озвучивание %1 из %2:
%3</translation>
    </message>
    <message>
        <source>The names could not be spoken:
%1</source>
        <translation>Не удалось озвучить названия:
%1</translation>
    </message>
    <message>
        <source>Failed to write these sound files:
%1</source>
        <translation>Не удалось записать эти звуковые файлы:
%1</translation>
    </message>
    <message>
        <source>speaking stop names</source>
        <translation>озвучивание остановок</translation>
    </message>
    <message>
        <source>speaking the stop name</source>
        <translation>озвучивание остановки</translation>
    </message>
</context>
<context>
    <name>cSpeechDialog</name>
    <message>
        <source>Speech</source>
        <translation>Речь</translation>
    </message>
    <message>
        <source>Voice:</source>
        <translation>Голос:</translation>
    </message>
    <message>
        <source>Rate (words per minute):</source>
        <translation>Скорость (слов в минуту):</translation>
    </message>
    <message>
        <source>Pitch:</source>
        <translation>Высота голоса:</translation>
    </message>
    <message>
        <source>Try:</source>
        <translation>Попробовать:</translation>
    </message>
    <message>
        <source>Speak</source>
        <translation>Озвучить</translation>
    </message>
    <message>
        <source>Next stop: Central Market</source>
        <translation>Следующая остановка: Центральный рынок</translation>
    </message>
</context>
<context>
    <name>cSoundSelector</name>
    <message>
        <source>Open sound file</source>
        <translation>Открыть звуковой файл</translation>
    </message>
    <message>
        <source>Sound files (*.wav);;All files (*.*)</source>
        <translation>Звуковые файлы (*.wav);;Все файлы (*.*)</translation>
    </message>
    <message>
        <source>Choose a sound file</source>
        <translation>Выбрать звуковой файл</translation>
    </message>
    <message>
        <source>Remove the sound file</source>
        <translation>Убрать звуковой файл</translation>
    </message>
</context>
<context>
    <name>cMapViewer</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановка</translation>
    </message>
    <message>
        <source>Google Maps (street)</source>
        <translation>Карты Google (улицы)</translation>
    </message>
    <message>
        <source>Google Maps (satelite)</source>
        <translation>Карты Google (спутник)</translation>
    </message>
    <message>
        <source>Google Maps (hybrid)</source>
        <translation>Карты Google (гибрид)</translation>
    </message>
    <message>
        <source>OpenStreetMap (OSM)</source>
        <translation>OpenStreetMap (OSM)</translation>
    </message>
    <message>
        <source>The proxy password could not be put into the credential store: %1
It is used until the program ends and will not be remembered.</source>
        <translation>Не удалось сохранить пароль прокси в хранилище паролей: %1
Он будет действовать до закрытия программы и не будет сохранён.</translation>
    </message>
    <message>
        <source>Show the whole branch</source>
        <translation>Показать всю ветку</translation>
    </message>
    <message>
        <source>Back to the stop</source>
        <translation>Вернуться к остановке</translation>
    </message>
    <message>
        <source>The zones of &quot;%1&quot; and &quot;%2&quot; overlap by %3 m</source>
        <translation>Зоны «%1» и «%2» перекрываются на %3 м</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Map: %1</source>
        <translation>Карта: %1</translation>
    </message>
    <message>
        <source>Hold Ctrl to set the course: click or press the arrow keys for the heading, turn the wheel for the tolerance.</source>
        <translation>Курс задаётся с нажатой Ctrl: щелчок или стрелки — направление, колесо мыши — допуск.</translation>
    </message>
</context>
<context>
    <name>cNetworkSettingsDialog</name>
    <message>
        <source>Stored password not read; kept unless a new one is typed</source>
        <translation>Сохранённый пароль не прочитан; он останется, если не ввести новый</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Custom proxy</source>
        <translation>Свой прокси</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Network settings</source>
        <translation>Сетевые настройки</translation>
    </message>
    <message>
        <source>No proxy</source>
        <translation>Без прокси</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>System proxy</source>
        <translation>Системный прокси</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Логин</translation>
    </message>
    <message>
        <source>No credential store is available: the password will be used until the program ends and will not be remembered.</source>
        <translation>Хранилище паролей недоступно: пароль будет действовать до закрытия программы и не будет сохранён.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Map tile servers</source>
        <translation>Серверы карты</translation>
    </message>
    <message>
        <source>In an address, {x}, {y} and {z} stand for the tile's column, row and zoom level.</source>
        <translation>В адресе вместо {x}, {y} и {z} подставляются столбец, строка и масштаб фрагмента карты.</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Puts back the program's own address: %1</source>
        <translation>Вернуть адрес, заданный в программе: %1</translation>
    </message>
</context>
<context>
    <name>cTileServers</name>
    <message>
        <source>OpenStreetMap</source>
        <translation>OpenStreetMap</translation>
    </message>
    <message>
        <source>Google streets</source>
        <translation>Google, улицы</translation>
    </message>
    <message>
        <source>Google satellite</source>
        <translation>Google, спутник</translation>
    </message>
    <message>
        <source>Google hybrid labels</source>
        <translation>Google, подписи гибрида</translation>
    </message>
    <message>
        <source>The address lacks %1: the map puts the tile's column, row and zoom level there.</source>
        <translation>В адресе нет %1: туда подставляются столбец, строка и масштаб фрагмента карты.</translation>
    </message>
    <message>
        <source>The address must begin with http://, https:// or file://.</source>
        <translation>Адрес должен начинаться с http://, https:// или file://.</translation>
    </message>
    <message>
        <source>The address names no server.</source>
        <translation>В адресе не указан сервер.</translation>
    </message>
    <message>
        <source>This is not an address the map can use.</source>
        <translation>Этот адрес карта использовать не может.</translation>
    </message>
</context>
<context>
    <name>cProxyPassword</name>
    <message>
        <source>the credential store did not answer in time</source>
        <translation>хранилище паролей не ответило вовремя</translation>
    </message>
</context>
<context>
    <name>tilemap::MapControl</name>
    <message>
        <source>%1 km</source>
        <translation>%1 км</translation>
    </message>
    <message>
        <source>%1 m</source>
        <translation>%1 м</translation>
    </message>
    <message>
        <source>Map tiles from %1 are not loading: %2</source>
        <translation>Карта с %1 не загружается: %2</translation>
    </message>
</context>
<context>
    <name>tilemap::TileLoader</name>
    <message>
        <source>connection refused</source>
        <translation>соединение отклонено</translation>
    </message>
    <message>
        <source>the proxy refused the connection</source>
        <translation>прокси отклонил соединение</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>сервер закрыл соединение</translation>
    </message>
    <message>
        <source>the proxy closed the connection</source>
        <translation>прокси закрыл соединение</translation>
    </message>
    <message>
        <source>server not found</source>
        <translation>сервер не найден</translation>
    </message>
    <message>
        <source>proxy not found</source>
        <translation>прокси не найден</translation>
    </message>
    <message>
        <source>no answer in time</source>
        <translation>нет ответа</translation>
    </message>
    <message>
        <source>the proxy did not answer in time</source>
        <translation>прокси не ответил вовремя</translation>
    </message>
    <message>
        <source>the proxy asks for a user name and password</source>
        <translation>прокси требует логин и пароль</translation>
    </message>
    <message>
        <source>the server answered %1</source>
        <translation>сервер ответил %1</translation>
    </message>
    <message>
        <source>no secure connection</source>
        <translation>не удалось установить защищённое соединение</translation>
    </message>
    <message>
        <source>no network</source>
        <translation>нет сети</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>это не обычный файл</translation>
    </message>
    <message>
        <source>no answer within %1 s</source>
        <translation>нет ответа за %1 с</translation>
    </message>
    <message>
        <source>the answer is too long for a tile</source>
        <translation>ответ слишком велик для фрагмента карты</translation>
    </message>
    <message>
        <source>the answer is not a map tile</source>
        <translation>ответ — не фрагмент карты</translation>
    </message>
</context>
<context>
    <name>storage</name>
    <message>
        <source>not a regular file</source>
        <translation>не обычный файл</translation>
    </message>
</context>
<context>
    <name>exportplan</name>
    <message>
        <source>ffmpeg could not be started (%1): %2</source>
        <translation>не удалось запустить ffmpeg (%1): %2</translation>
    </message>
    <message>
        <source>ffmpeg was not found. It was looked for in:
%1</source>
        <translation>ffmpeg не найден. Он искался в папках:
%1</translation>
    </message>
    <message>
        <source>The route &quot;%1&quot; is given the short name %2: another route imported with it has %3, and both would be exported to one script file.</source>
        <translation>Маршруту «%1» дано короткое имя %2: у другого маршрута того же импорта имя %3, и оба были бы экспортированы в один файл сценария.</translation>
    </message>
</context>
<context>
    <name>textplaces</name>
    <message>
        <source>Base sound (Current)</source>
        <translation>Базовый звук (Текущая)</translation>
    </message>
    <message>
        <source>Base sound (Next)</source>
        <translation>Базовый звук (Следующая)</translation>
    </message>
    <message>
        <source>Base sound (Last)</source>
        <translation>Базовый звук (Конечная)</translation>
    </message>
    <message>
        <source>Base text (Current)</source>
        <translation>Базовый текст (Текущая)</translation>
    </message>
    <message>
        <source>Base text (Next)</source>
        <translation>Базовый текст (Следующая)</translation>
    </message>
    <message>
        <source>Base text (Last)</source>
        <translation>Базовый текст (Конечная)</translation>
    </message>
    <message>
        <source>Alternate first stop name</source>
        <translation>Альтернативное начало ветви</translation>
    </message>
    <message>
        <source>Alternate last stop name</source>
        <translation>Альтернативный конец ветви</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Full name</source>
        <translation>Полное имя</translation>
    </message>
    <message>
        <source>Stop sound</source>
        <translation>Звук остановки</translation>
    </message>
    <message>
        <source>Additional text</source>
        <translation>Дополнительный текст</translation>
    </message>
    <message>
        <source>Other sound %1</source>
        <translation>Прочий звук %1</translation>
    </message>
    <message>
        <source>Short name</source>
        <translation>Короткое имя</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>route &quot;%1&quot;</source>
        <translation>маршрут «%1»</translation>
    </message>
    <message>
        <source>direct branch</source>
        <translation>прямая ветвь</translation>
    </message>
    <message>
        <source>reverse branch</source>
        <translation>обратная ветвь</translation>
    </message>
    <message>
        <source>stop %1 &quot;%2&quot;</source>
        <translation>остановка %1 «%2»</translation>
    </message>
    <message>
        <source>The field &quot;%1&quot; holds &quot;%2&quot;, which %3 cannot encode.</source>
        <translation>В поле «%1» есть символ «%2», которого нет в кодировке %3.</translation>
    </message>
</context>
<context>
    <name>speech</name>
    <message>
        <source>espeak-ng could not start, its data is missing: %1</source>
        <translation>espeak-ng не запускается, нет его данных: %1</translation>
    </message>
    <message>
        <source>espeak-ng has no voice &quot;%1&quot;</source>
        <translation>в espeak-ng нет голоса &quot;%1&quot;</translation>
    </message>
    <message>
        <source>espeak-ng said nothing for &quot;%1&quot;</source>
        <translation>espeak-ng ничего не произнёс для &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>cCommandLine</name>
    <message>
        <source>the short name %1 is shared by the routes %2: --route %1 imports them all</source>
        <translation>короткое название %1 у маршрутов %2: --route %1 импортирует их все</translation>
    </message>
    <message>
        <source>the feed has no route whose route_id or short name is "%1"</source>
        <translation>в наборе данных нет маршрута с route_id или коротким названием "%1"</translation>
    </message>
    <message>
        <source>Open the project and write it again; write nothing when it did not open cleanly. The file is written in the encoding it was read in (Windows-1251 for a file made on a Russian Windows), or in ENCODING; a text that the encoding cannot hold is an error, and nothing is written.</source>
        <translation>Открыть проект и записать его заново; ничего не записывать, если он открылся с ошибками. Файл записывается в той кодировке, в которой был прочитан (Windows-1251 для файла, сделанного в русской Windows), или в кодировке ENCODING; текст, которого в ней нет, — ошибка, и тогда ничего не записывается.</translation>
    </message>
    <message>
        <source>Replay a drive against a branch of the route whose name or identifier is ROUTE (the direct one unless --branch says otherwise) and say, stop by stop, what the device would do: announced, blocked-by-course or missed, then the findings (repeated, out-of-order, fragile). The drive is a GPX track or an NMEA log (FILE; points without time move at --speed KMH), or one simulated along the branch at KMH km/h, a fix every S seconds (1), waiting S seconds at each stop (0), with GPS noise of M metres (0) from seed N (1). Exit 0 when every stop is announced exactly once and in order.</source>
        <translation>Проиграть поездку по направлению маршрута, имя или идентификатор которого ROUTE (прямому, если --branch не говорит иного), и сказать для каждой остановки, что сделал бы прибор: announced (объявил), blocked-by-course (не объявил из-за курса) или missed (не въезжал в зону), затем замечания (repeated, out-of-order, fragile). Поездка — трек GPX или журнал NMEA (FILE; точки без времени движутся со скоростью --speed KMH) либо смоделированная вдоль направления со скоростью KMH км/ч, с отметкой каждые S секунд (1), стоянкой S секунд на каждой остановке (0) и шумом GPS в M метров (0) от зерна N (1). Код выхода 0, когда каждая остановка объявлена ровно один раз и по порядку.</translation>
    </message>
    <message>
        <source>%1: %2 fixes read, %3 skipped (%4 invalid, %5 broken)</source>
        <translation>%1: прочитано отметок: %2, пропущено: %3 (недостоверных: %4, испорченных: %5)</translation>
    </message>
    <message>
        <source>the %1 branch of %2 has no stops</source>
        <translation>в направлении %1 маршрута %2 нет остановок</translation>
    </message>
    <message>
        <source>--seed needs a whole number</source>
        <translation>параметру --seed нужно целое число</translation>
    </message>
    <message>
        <source>--branch is direct or reverse, not "%1"</source>
        <translation>--branch — это direct или reverse, а не "%1"</translation>
    </message>
    <message>
        <source>--speed belongs to --track; --simulate gives the speed</source>
        <translation>параметр --speed относится к --track; скорость модели задаёт --simulate</translation>
    </message>
    <message>
        <source>--%1 belongs to --simulate</source>
        <translation>параметр --%1 относится к --simulate</translation>
    </message>
    <message>
        <source>give either --track FILE or --simulate KMH</source>
        <translation>задайте либо --track FILE, либо --simulate KMH</translation>
    </message>
    <message>
        <source>no fix</source>
        <translation>нет отметок</translation>
    </message>
    <message>
        <source>closest %1 m</source>
        <translation>ближе всего %1 м</translation>
    </message>
    <message>
        <source>headings %1 against the course %2° ± %3°</source>
        <translation>направления %1 при курсе %2° ± %3°</translation>
    </message>
    <message>
        <source>%1 fixes inside</source>
        <translation>отметок в зоне: %1</translation>
    </message>
    <message>
        <source>heading %1°</source>
        <translation>направление %1°</translation>
    </message>
    <message>
        <source>no heading</source>
        <translation>нет направления</translation>
    </message>
    <message>
        <source>%1 times, first at %2 s</source>
        <translation>%1 раз(а), впервые на %2 с</translation>
    </message>
    <message>
        <source>at %1 s</source>
        <translation>на %1 с</translation>
    </message>
    <message>
        <source>--%1 needs a number within %2..%3, not "%4"</source>
        <translation>параметру --%1 нужно число в пределах %2..%3, а не "%4"</translation>
    </message>
    <message>
        <source>--encoding is Windows-1251 or UTF-8, not &quot;%1&quot;</source>
        <translation>--encoding: Windows-1251 или UTF-8, а не «%1»</translation>
    </message>
    <message>
        <source>The scripts&apos; texts are written in ENCODING (by default the setting Export/DeviceEncoding, else Windows-1251, as the device has always read them); a text it cannot hold is an error, and nothing is written.</source>
        <translation>Тексты сценариев записываются в кодировке ENCODING (по умолчанию — из настройки Export/DeviceEncoding, иначе Windows-1251, которую устройство читало всегда); текст, которого в ней не записать, — ошибка, и ничего не записывается.</translation>
    </message>
    <message>
        <source>Write the routes whose name or identifier is ROUTE (all routes when none is given) for the device, as the editor's "Save selected routes" does: scripts into DIR/route, converted sounds into DIR/stopcast. N sounds are converted at once (by default the setting Converter/Jobs, else one per core).</source>
        <translation>Записать для устройства маршруты с именем или идентификатором ROUTE (все маршруты, если ROUTE не указан), как это делает «Сохранить выбранные маршруты» в редакторе: сценарии в DIR/route, сконвертированные звуки в DIR/stopcast. Одновременно конвертируются N звуков (по умолчанию столько, сколько задано настройкой Converter/Jobs, иначе по одному на ядро).</translation>
    </message>
    <message>
        <source>converted %1 of %2: %3</source>
        <translation>сконвертирован %1 из %2: %3</translation>
    </message>
    <message>
        <source>routes %1 would all be written to %2</source>
        <translation>маршруты %1 были бы записаны в один файл %2</translation>
    </message>
    <message>
        <source>cannot create %1</source>
        <translation>не удалось создать %1</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>не удалось записать %1: %2</translation>
    </message>
    <message>
        <source>failed to convert %1</source>
        <translation>не удалось сконвертировать %1</translation>
    </message>
    <message>
        <source>Open the project as the editor does; exit 0 only when the whole file was read.</source>
        <translation>Открыть проект, как это делает редактор; код 0 только если файл прочитан целиком.</translation>
    </message>
    <message>
        <source>Import one route from an event-list file (.evt) or a device route script (.lua) into PROJECT (or a new, empty project) and save it as OUTPUT.</source>
        <translation>Импортировать один маршрут из файла событий (.evt) или сценария маршрута устройства (.lua) в PROJECT (или в новый пустой проект) и сохранить его как OUTPUT.</translation>
    </message>
    <message>
        <source>Print the device route script of the first route whose name or identifier is ROUTE.</source>
        <translation>Вывести сценарий маршрута для устройства первого маршрута с именем или идентификатором ROUTE.</translation>
    </message>
    <message>
        <source>Print the project as JSON.</source>
        <translation>Вывести проект в виде JSON.</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>не задана команда</translation>
    </message>
    <message>
        <source>unknown command "%1"</source>
        <translation>неизвестная команда "%1"</translation>
    </message>
    <message>
        <source>option --%1 needs a value</source>
        <translation>параметру --%1 нужно значение</translation>
    </message>
    <message>
        <source>unknown option --%1</source>
        <translation>неизвестный параметр --%1</translation>
    </message>
    <message>
        <source>option --%1 is required</source>
        <translation>параметр --%1 обязателен</translation>
    </message>
    <message>
        <source>expected %1 argument(s), got %2</source>
        <translation>ожидалось аргументов: %1, получено: %2</translation>
    </message>
    <message>
        <source>Usage: stopcaster-cli %1 %2
</source>
        <translation>Использование: stopcaster-cli %1 %2
</translation>
    </message>
    <message>
        <source>Usage: stopcaster-cli COMMAND ARGUMENTS...
       stopcaster-cli --version

Commands:
</source>
        <translation>Использование: stopcaster-cli КОМАНДА АРГУМЕНТЫ...
                      stopcaster-cli --version

Команды:
</translation>
    </message>
    <message>
        <source>
Exit status: 0 on success, 1 on failure, 2 on a usage error.
The reader's warnings and errors go to standard error; with --verbose (given to any command), its debug messages too.
</source>
        <translation>
Код завершения: 0 при успехе, 1 при ошибке, 2 при неверном вызове.
Предупреждения и ошибки чтения выводятся в стандартный поток ошибок; с --verbose (у любой команды) — и его отладочные сообщения.
</translation>
    </message>
    <message>
        <source>Run "stopcaster-cli --help" for the list of commands.
</source>
        <translation>Список команд: "stopcaster-cli --help".
</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>не удалось прочитать %1: %2</translation>
    </message>
    <message>
        <source>%1 has errors</source>
        <translation>%1 содержит ошибки</translation>
    </message>
    <message>
        <source>%1 has errors: %2</source>
        <translation>%1 содержит ошибки: %2</translation>
    </message>
    <message>
        <source>cannot write to standard output: %1</source>
        <translation>не удалось записать в стандартный вывод: %1</translation>
    </message>
    <message>
        <source>%1 is neither an event-list file (.evt) nor a route script (.lua)</source>
        <translation>%1 не является ни файлом событий (.evt), ни сценарием маршрута (.lua)</translation>
    </message>
    <message>
        <source>no route named %1</source>
        <translation>нет маршрута %1</translation>
    </message>
    <message>
        <source>option --%1 takes no value</source>
        <translation>параметр --%1 не принимает значения</translation>
    </message>
    <message>
        <source>route %1 has no trips and is left out</source>
        <translation>у маршрута %1 нет рейсов, он пропущен</translation>
    </message>
    <message>
        <source>%1 has no route with trips</source>
        <translation>в %1 нет маршрутов с рейсами</translation>
    </message>
    <message>
        <source>--list writes nothing and takes no other option</source>
        <translation>--list ничего не записывает и не принимает других параметров</translation>
    </message>
    <message>
        <source>--jobs needs a whole number of at least 1, not &quot;%1&quot;</source>
        <translation>--jobs требует целого числа не меньше 1, а не &quot;%1&quot;</translation>
    </message>
    <message>
        <source>cancelled; not converted: %1</source>
        <translation>отменено; не сконвертированы: %1</translation>
    </message>
    <message>
        <source>Check the routes whose name or identifier is ROUTE (all routes when none is given) as the editor does before an export; print one finding a line, or all of them as a JSON array. Exit 0 when there is no error, warnings or not.</source>
        <translation>Проверить маршруты с именем или идентификатором ROUTE (все маршруты, если ROUTE не указан), как это делает редактор перед экспортом; вывести по одной находке в строке или все находки массивом JSON. Код 0, если ошибок нет, будь то с предупреждениями или без.</translation>
    </message>
    <message>
        <source>It checks the routes as lint does first, and writes nothing when there is an error, unless --force is given.</source>
        <translation>Сначала маршруты проверяются, как это делает lint, и при ошибках ничего не записывается, если не указан --force.</translation>
    </message>
    <message>
        <source>errors: %1, warnings: %2</source>
        <translation>ошибок: %1, предупреждений: %2</translation>
    </message>
    <message>
        <source>nothing was written because of the errors; --force exports anyway</source>
        <translation>из-за ошибок ничего не записано; --force выполняет экспорт несмотря на них</translation>
    </message>
    <message>
        <source>spoke %1 of %2: %3</source>
        <translation>озвучено %1 из %2: %3</translation>
    </message>
    <message>
        <source>%1: only the first %2 characters of the name were spoken</source>
        <translation>%1: озвучены только первые %2 символов названия</translation>
    </message>
    <message>
        <source>Speak the names of the stops without a sound of the routes whose name or identifier is ROUTE (all routes when none is given) into WAV files in DIR (the folder &quot;sounds&quot; beside OUTPUT when none is given), as the editor's &quot;Speak missing sounds&quot; does, give the stops these sounds and save the project as OUTPUT. --voice names an espeak-ng voice (by default the setting Speech/Voice, else &quot;ru&quot;); --overwrite speaks every stop, also those that have a sound.</source>
        <translation>Озвучить названия остановок без звука в маршрутах с именем или идентификатором ROUTE (во всех маршрутах, если ROUTE не указан) в WAV-файлы в папке DIR (в папке &quot;sounds&quot; рядом с OUTPUT, если DIR не указана), как это делает «Озвучить остановки без звука» в редакторе, назначить остановкам эти звуки и сохранить проект как OUTPUT. --voice задаёт голос espeak-ng (по умолчанию из настройки Speech/Voice, иначе &quot;ru&quot;); --overwrite озвучивает все остановки, в том числе те, у которых уже есть звук.</translation>
    </message>
    <message>
        <source>no route script was written, as sounds failed to convert; --force writes them anyway</source>
        <translation>сценарии маршрутов не записаны, так как звуки не удалось преобразовать; --force записывает их всё равно</translation>
    </message>
    <message>
        <source>Import the routes whose route_id is ROUTE, or else whose short name is ROUTE (every route that has it), from the GTFS feed FEED (a zip archive or a folder) into PROJECT (or a new, empty project) and save it as OUTPUT; every route with trips when no ROUTE is given. --list prints the feed's routes instead: route_id, short name, long name and the numbers of trips in direction 0, in direction 1 and without direction, separated by tabs; a short name that several routes share is named on standard error. --join makes one route of two that share a short name and run one direction each, the first as the direct branch and the second as the reverse one.</source>
        <translation>Импортировать маршруты, route_id которых равен ROUTE, а если таких нет — с коротким названием ROUTE (все, у которых оно есть), из набора данных GTFS FEED (zip-архива или папки) в PROJECT (или в новый пустой проект) и сохранить его как OUTPUT; все маршруты с рейсами, если ROUTE не указан. С --list вместо этого выводятся маршруты набора: route_id, короткое название, полное название и число рейсов в направлении 0, в направлении 1 и без направления, через табуляцию; короткое название, общее для нескольких маршрутов, называется в стандартном потоке ошибок. С --join два маршрута с одним коротким названием, идущие каждый в одну сторону, становятся одним: первый — прямая ветвь, второй — обратная.</translation>
    </message>
</context>
<context>
    <name>cGtfsDialog</name>
    <message>
        <source>This route has no trips in the feed, so it cannot be imported.</source>
        <translation>У этого маршрута нет рейсов в наборе данных, поэтому его нельзя импортировать.</translation>
    </message>
    <message>
        <source>Import GTFS feed</source>
        <translation>Импорт набора данных GTFS</translation>
    </message>
    <message>
        <source>Filter by route name or identifier</source>
        <translation>Фильтр по названию или идентификатору маршрута</translation>
    </message>
    <message>
        <source>Short name</source>
        <translation>Короткое название</translation>
    </message>
    <message>
        <source>Long name</source>
        <translation>Полное название</translation>
    </message>
    <message>
        <source>Direct trips</source>
        <translation>Рейсы туда</translation>
    </message>
    <message>
        <source>Reverse trips</source>
        <translation>Рейсы обратно</translation>
    </message>
    <message>
        <source>Trips without direction</source>
        <translation>Без направления</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Импортировать</translation>
    </message>
    <message>
        <source>Reading the routes of %1…</source>
        <translation>Чтение маршрутов из %1…</translation>
    </message>
    <message>
        <source>Reading the stop times of %1…</source>
        <translation>Чтение расписания из %1…</translation>
    </message>
    <message>
        <source>Routes of %1:</source>
        <translation>Маршруты из %1:</translation>
    </message>
    <message>
        <source>The feed lists no routes.</source>
        <translation>В наборе данных нет маршрутов.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Failed to import the GTFS feed:
%1</source>
        <translation>Не удалось импортировать набор данных GTFS:
%1</translation>
    </message>
    <message numerus="yes">
        <source>%n route(s) chosen</source>
        <translation>
            <numerusform>Выбран %n маршрут</numerusform>
            <numerusform>Выбрано %n маршрута</numerusform>
            <numerusform>Выбрано %n маршрутов</numerusform>
        </translation>
    </message>
    <message>
        <source>Join routes of one short name that run one direction each (the first as the direct branch)</source>
        <translation>Объединить маршруты с одним коротким именем, идущие каждый в одну сторону (первый — прямая ветвь)</translation>
    </message>
</context>
<context>
    <name>cGtfsCsvReader</name>
    <message>
        <source>%1 is empty</source>
        <translation>%1 пуст</translation>
    </message>
    <message>
        <source>the column %1 is missing</source>
        <translation>нет столбца %1</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1, строка %2: %3</translation>
    </message>
    <message>
        <source>a record is longer than %1 MB</source>
        <translation>запись длиннее %1 МБ</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>не удалось прочитать %1: %2</translation>
    </message>
    <message>
        <source>a quoted field is not closed</source>
        <translation>поле в кавычках не закрыто</translation>
    </message>
</context>
<context>
    <name>cGtfsFeed</name>
    <message>
        <source>%1 does not exist</source>
        <translation>%1 не существует</translation>
    </message>
    <message>
        <source>%1 is neither a zip archive nor a folder: %2</source>
        <translation>%1 не является ни zip-архивом, ни папкой: %2</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>не удалось прочитать %1: %2</translation>
    </message>
</context>
<context>
    <name>cGtfsImport</name>
    <message>
        <source>the route "%1" has no trips in %2</source>
        <translation>у маршрута "%1" нет рейсов в %2</translation>
    </message>
    <message>
        <source>the route "%1" is too large for a project file: Lua could not load it again (%2)</source>
        <translation>маршрут "%1" слишком велик для файла проекта: Lua не смог бы снова загрузить его (%2)</translation>
    </message>
    <message>
        <source>the feed has no %1</source>
        <translation>в наборе данных нет файла %1</translation>
    </message>
    <message>
        <source>the reading was cancelled</source>
        <translation>чтение отменено</translation>
    </message>
    <message>
        <source>direction_id "%1" is neither 0 nor 1</source>
        <translation>direction_id "%1" не равен ни 0, ни 1</translation>
    </message>
    <message>
        <source>stop_sequence "%1" is not a whole number</source>
        <translation>stop_sequence "%1" не является целым неотрицательным числом</translation>
    </message>
    <message>
        <source>the trip "%1" has more than %2 stops</source>
        <translation>в рейсе "%1" больше %2 остановок</translation>
    </message>
    <message>
        <source>stop_id "%1" is not in %2</source>
        <translation>stop_id "%1" нет в %2</translation>
    </message>
    <message>
        <source>%1 "%2" is not a number from %3 to %4</source>
        <translation>%1 "%2" не является числом от %3 до %4</translation>
    </message>
    <message>
        <source>the feed has no route "%1"</source>
        <translation>в наборе данных нет маршрута "%1"</translation>
    </message>
</context>
<context>
    <name>cUndoStack</name>
    <message>
        <source>Undo</source>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>Undo %1</source>
        <translation>Отменить %1</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Redo %1</source>
        <translation>Повторить %1</translation>
    </message>
</context>
<context>
    <name>cDriveReader</name>
    <message>
        <source>the file holds no track or route point</source>
        <translation>в файле нет точек трека или маршрута</translation>
    </message>
    <message>
        <source>the file holds no usable point</source>
        <translation>в файле нет пригодных точек</translation>
    </message>
    <message>
        <source>this is not a GPX file (it holds no element)</source>
        <translation>это не файл GPX (в нём нет ни одного элемента)</translation>
    </message>
    <message>
        <source>route points have no time; give a speed to drive them at</source>
        <translation>у точек маршрута нет времени; задайте скорость движения по ним</translation>
    </message>
    <message>
        <source>the track point has no time; give a speed for points without time</source>
        <translation>у точки трека нет времени; задайте скорость для точек без времени</translation>
    </message>
    <message>
        <source>the %1 is not a number of at least 0</source>
        <translation>%1 — не число от 0 и больше</translation>
    </message>
    <message>
        <source>the time "%1" is not an ISO 8601 time</source>
        <translation>время "%1" записано не по ISO 8601</translation>
    </message>
    <message>
        <source>the point has no valid lat and lon</source>
        <translation>у точки нет правильных lat и lon</translation>
    </message>
    <message>
        <source>this is not a GPX file (its root element is &lt;%1&gt;)</source>
        <translation>это не файл GPX (его корневой элемент — &lt;%1&gt;)</translation>
    </message>
    <message>
        <source>the log holds no fix (no RMC or GGA sentence; %1 broken lines)</source>
        <translation>в журнале нет ни одной отметки (нет предложений RMC и GGA; испорченных строк: %1)</translation>
    </message>
    <message>
        <source>the log holds only invalid fixes (%1 invalid, %2 broken lines)</source>
        <translation>в журнале только недостоверные отметки (недостоверных: %1, испорченных строк: %2)</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1, строка %2: %3</translation>
    </message>
</context>
<context>
    <name>cDriveSimulation</name>
    <message>
        <source>A drive needs at least two stops of the branch on the map.</source>
        <translation>Для поездки нужны хотя бы две остановки направления, размещённые на карте.</translation>
    </message>
    <message>
        <source>The noise must lie within 0..1000 m.</source>
        <translation>Шум должен быть в пределах 0..1000 м.</translation>
    </message>
    <message>
        <source>The dwell must lie within 0..86400 s.</source>
        <translation>Стоянка должна быть в пределах 0..86400 с.</translation>
    </message>
    <message>
        <source>The period must lie within 0..3600 s, above 0.</source>
        <translation>Период должен быть больше 0 и не больше 3600 с.</translation>
    </message>
    <message>
        <source>The speed must lie within 0..1000 km/h, above 0.</source>
        <translation>Скорость должна быть больше 0 и не больше 1000 км/ч.</translation>
    </message>
</context>
<context>
    <name>cStopOutcome</name>
    <message>
        <source>no heading</source>
        <translation>нет направления</translation>
    </message>
</context>
<context>
    <name>projectfile</name>
    <message>
        <source>The project has no valid identifier.</source>
        <translation>У проекта нет правильного идентификатора.</translation>
    </message>
    <message>
        <source>The project has no valid version.</source>
        <translation>У проекта нет правильной версии.</translation>
    </message>
    <message>
        <source>The project has no routes table.</source>
        <translation>В проекте нет таблицы маршрутов.</translation>
    </message>
    <message>
        <source>Route %1 has no valid identifier.</source>
        <translation>У маршрута %1 нет правильного идентификатора.</translation>
    </message>
    <message>
        <source>A stop of route "%1" has no valid identifier.</source>
        <translation>У одной из остановок маршрута «%1» нет правильного идентификатора.</translation>
    </message>
</context>
<context>
    <name>speechplan</name>
    <message>
        <source>The names could not be spoken:
%1</source>
        <translation>Не удалось озвучить названия:
%1</translation>
    </message>
    <message>
        <source>Stops given a spoken sound: %1</source>
        <translation>Озвучено остановок: %1</translation>
    </message>
    <message>
        <source>Names longer than %1 characters, only their beginning spoken: %2</source>
        <translation>Названия длиннее %1 символов, озвучено только начало: %2</translation>
    </message>
    <message>
        <source>Skipped, no name to speak: %1</source>
        <translation>Пропущено, нет названия: %1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Не удалось озвучить: %1</translation>
    </message>
    <message>
        <source>Not spoken, the run was cancelled: %1</source>
        <translation>Не озвучено, озвучивание прервано: %1</translation>
    </message>
    <message>
        <source>Not spoken: %1</source>
        <translation>Не озвучено: %1</translation>
    </message>
</context>
<context>
    <name>soundprobe</name>
    <message>
        <source>ffprobe was not found</source>
        <translation>ffprobe не найден</translation>
    </message>
    <message>
        <source>ffprobe did not answer within %1 s</source>
        <translation>ffprobe не ответил за %1 с</translation>
    </message>
    <message>
        <source>it holds no sound</source>
        <translation>в нём нет звука</translation>
    </message>
</context>
<context>
    <name>cDriveTestWindow</name>
    <message>
        <source>reverse</source>
        <translation>обратное</translation>
    </message>
    <message>
        <source>out of order</source>
        <translation>не по порядку</translation>
    </message>
    <message>
        <source>missed</source>
        <translation>пропущена</translation>
    </message>
    <message>
        <source>fragile: a single fix inside</source>
        <translation>ненадёжно: в зоне одна отметка</translation>
    </message>
    <message>
        <source>direct</source>
        <translation>прямое</translation>
    </message>
    <message>
        <source>blocked by the course</source>
        <translation>не объявлена из-за курса</translation>
    </message>
    <message>
        <source>announced</source>
        <translation>объявлена</translation>
    </message>
    <message>
        <source>announced %1 times</source>
        <translation>объявлена %1 раз(а)</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>There is no branch to drive along.</source>
        <translation>Нет направления, по которому ехать.</translation>
    </message>
    <message>
        <source>The speed of route points and of track points without a time</source>
        <translation>Скорость для точек маршрута и точек трека без времени</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановка</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>Speed without time:</source>
        <translation>Скорость без времени:</translation>
    </message>
    <message>
        <source>Simulated: %1 km/h, a fix every %2 s, %3 s at each stop, noise %4 m, seed %5: %6 fixes</source>
        <translation>Модель: %1 км/ч, отметка каждые %2 с, %3 с на каждой остановке, шум %4 м, зерно %5: отметок: %6</translation>
    </message>
    <message>
        <source>Simulated drive along the branch</source>
        <translation>Модель поездки по направлению</translation>
    </message>
    <message>
        <source>Simulate</source>
        <translation>Смоделировать</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>Зерно</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Результат</translation>
    </message>
    <message>
        <source>Recorded drive</source>
        <translation>Записанная поездка</translation>
    </message>
    <message>
        <source>Reading %1…</source>
        <translation>Чтение %1…</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Пуск</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Период</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Open a recorded drive or simulate one.</source>
        <translation>Откройте записанную поездку или смоделируйте её.</translation>
    </message>
    <message>
        <source>Open a drive</source>
        <translation>Открыть поездку</translation>
    </message>
    <message>
        <source>Open GPX or NMEA file…</source>
        <translation>Открыть файл GPX или NMEA…</translation>
    </message>
    <message>
        <source>Heading</source>
        <translation>Направление</translation>
    </message>
    <message>
        <source>GPS noise</source>
        <translation>Шум GPS</translation>
    </message>
    <message>
        <source>Findings</source>
        <translation>Замечания</translation>
    </message>
    <message>
        <source>Dwell</source>
        <translation>Стоянка</translation>
    </message>
    <message>
        <source>Drives (*.gpx *.nmea *.nma *.log *.txt);;GPX files (*.gpx);;NMEA logs (*.nmea *.nma *.log *.txt);;All files (*)</source>
        <translation>Поездки (*.gpx *.nmea *.nma *.log *.txt);;Файлы GPX (*.gpx);;Журналы NMEA (*.nmea *.nma *.log *.txt);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Drive test: %1, %2</source>
        <translation>Пробная поездка: %1, %2</translation>
    </message>
    <message>
        <source>Drive test</source>
        <translation>Пробная поездка</translation>
    </message>
    <message>
        <source>Closest approach</source>
        <translation>Ближе всего</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>%1: %2 fixes, %3 skipped (%4 invalid, %5 broken)</source>
        <translation>%1: отметок: %2, пропущено: %3 (недостоверных: %4, испорченных: %5)</translation>
    </message>
    <message>
        <source>%1 m</source>
        <translation>%1 м</translation>
    </message>
    <message>
        <source>the course is %1 ± %2</source>
        <translation>курс %1 ± %2</translation>
    </message>
    <message>
        <source> s</source>
        <translation> с</translation>
    </message>
    <message>
        <source> m</source>
        <translation> м</translation>
    </message>
    <message>
        <source> km/h</source>
        <translation> км/ч</translation>
    </message>
</context>
</TS>
